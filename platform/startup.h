// Start-up of every program that links the platform layer.
//
// A program may be started with one of its standard handles (0 standard
// input, 1 standard output, 2 standard error) closed. The next file it opens
// would then get that number, and whatever the program meant for the screen,
// the listing or its input would go into, or come out of, that file: a BBS
// data file, a table. Before main runs, every closed standard handle is
// therefore opened on /dev/null, so that no file the program opens can take
// one of these numbers. The program can still ask which handles were closed
// at start-up and treat output that nobody can receive as the error it is.
//
// The step runs from a constructor of this unit. The library carries a link
// option that names kit_platform_start_up_anchor as undefined, so that the linker always
// takes this unit from the static library, also into a program that calls
// nothing of it.
#pragma once

extern "C" {
// Referenced by the link option; does nothing.
void kit_platform_start_up_anchor(void);
}

namespace platform {

// True when standard handle fd (0, 1 or 2) was closed when the program
// started; it is open on /dev/null since. False for any other fd.
bool StandardHandleWasClosed(int fd);

// The start-up step itself (already run before main; running it again only
// opens handles closed since).
void OpenStandardHandles();

}  // namespace platform
