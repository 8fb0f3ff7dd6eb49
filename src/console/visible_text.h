// Host bytes (file names, paths, labels as a file system gave them) made safe to show: the one
// rule for a terminal line and the lossless escape of a JSON string, both byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace vexa::console {

// Reads the code point of well-formed UTF-8 at `at` and moves past it; false (at unchanged) for
// a byte that starts no well-formed sequence: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate (U+D800..U+DFFF) or a value above U+10FFFF.
bool NextUtf8(std::string_view text, std::size_t& at, char32_t& code);

// True for a character a terminal acts on or that changes how the text around it reads: the
// C0 and C1 controls and DEL, the bidirectional marks, embeddings, overrides and isolates, the
// zero-width characters, the line and paragraph separators and the byte order mark.
bool IsHiddenCharacter(char32_t code);

// Appends the bytes as `ls -b` shows a name: printable characters as they are; a backslash as
// "\\"; BEL, BS, TAB, LF, VT, FF and CR as "\a" "\b" "\t" "\n" "\v" "\f" "\r"; every byte of
// any other hidden character, and every byte that is no well-formed UTF-8, as "\" and three
// octal digits ("\033" for ESC, "\342\200\256" for U+202E). The result is one line of
// printable UTF-8 that no terminal acts on.
void AppendVisible(std::string_view bytes, std::string& out);
std::string VisibleText(std::string_view bytes);

// Appends the bytes as a JSON string, quotes included: '"' and '\' escaped, the hidden
// characters as \uXXXX (controls by JSON's own rule, the others so that the line is safe on a
// terminal too), other well-formed UTF-8 as it is, and each byte that is no well-formed UTF-8
// as \udc80..\udcff, the low surrogate 0xDC00 + the byte (the "surrogateescape" rule: Python's
// json.loads(line) then s.encode("utf-8", "surrogateescape") gives the bytes back exactly).
void AppendJsonString(std::string_view bytes, std::string& out);

}  // namespace vexa::console
