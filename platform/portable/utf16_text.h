// A settings file in UTF-16, as Windows' profile calls accept it when it
// begins with a byte-order mark (FF FE little-endian, FE FF big-endian):
// its text as the UTF-8 that the profile rules work on, and back.
#pragma once

#include <string>
#include <string_view>

namespace utf16_text {

enum class ByteOrder { kNone, kLittleEndian, kBigEndian };

// The byte order that the file's first two bytes announce, kNone when they
// are no UTF-16 byte-order mark.
ByteOrder Detect(std::string_view file);

// The file's byte-order mark for `order`.
std::string_view Mark(ByteOrder order);

enum class LoneSurrogates {
  kReplaced,  // as U+FFFD, what a reader of the text is given
  kKept,      // in their own three-byte form, so that FromUtf8 restores them
};

// The text of the file after its mark, as UTF-8. An odd last byte counts
// as a unit whose high byte is zero, in either order, as Windows reads it.
std::string ToUtf8(std::string_view file, ByteOrder order, LoneSurrogates lone);

// The UTF-16 bytes (without mark) of a text from ToUtf8, edited: the
// three-byte form of a lone surrogate stands for that unit, any other
// malformed byte becomes U+FFFD.
std::string FromUtf8(std::string_view text, ByteOrder order);

// The text with every malformed byte (the forms of lone surrogates
// included) made U+FFFD: what the caller's texts become in a UTF-16 file.
std::string WellFormed(std::string_view text);

}  // namespace utf16_text
