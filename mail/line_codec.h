// The line encoding of message texts in MESSAGE.BBS.
//
// Every line of a message is encoded before it is stored and decoded after it
// is read; the encoded line never holds a carriage return (13), which ends a
// line in the stored text.
//
// Runs: four or more equal characters become three bytes: 1, the run length
// and the character. A length of 13 is written as 0.
//
// Blanks: in a line without characters of code 128 or more, a blank before a
// character below 128 is dropped and that character stored with 128 added;
// such a line begins with one extra byte 2. A line whose runs leave a length
// byte of 128 or more is stored without blank encoding, since the decoder
// would take that byte for an encoded blank.
//
// A text that itself holds the bytes 1 or 2 cannot be told from the encoding.
#pragma once

#include <cstddef>
#include <string>

namespace mail::line_codec {

constexpr std::size_t kMaxLineLength = 255;  // a line of a message, decoded
constexpr char kRunMark = 1;                 // 1, length, character
constexpr char kBlankMark = 2;               // first byte of a blank-encoded line
constexpr unsigned char kLineEnd = 13;       // carriage return between stored lines

// Encodes one line (at most 255 characters) in place. The result is never
// longer than the line was.
void CompressLine(std::string& s);

// Decodes one line in place. Any bytes are accepted: a run mark without its
// two bytes is kept as it is, and the result is cut at 255 characters.
void ExpandLine(std::string& s);

}  // namespace mail::line_codec
