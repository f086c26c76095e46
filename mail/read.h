// The R command: lists the messages of a subboard or a mailbox.
#pragma once

namespace mail {

void ReadMail();

}  // namespace mail
