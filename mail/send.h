// The S command: stores a text as a new message.
#pragma once

namespace mail {

void SendMail();

}  // namespace mail
