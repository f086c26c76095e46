// Stand-ins for the two commands until their own sources arrive; each one
// drops out as soon as its source file is in the tree.
#include "mail/read.h"
#include "mail/send.h"
#include "mail/terminal_output.h"

#if !__has_include("mail/send.cc")
void mail::SendMail() { term::WriteLine("Sending is not available in this build."); }
#endif

#if !__has_include("mail/read.cc")
void mail::ReadMail() { term::WriteLine("Reading is not available in this build."); }
#endif
