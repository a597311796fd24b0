// Identifiers of the message texts, and the texts themselves for the
// platforms that have no string table.
#pragma once

enum class MessageId : int {
#define MESSAGE(id, name, text) name = id,
#include "resources/messages.inc"
#undef MESSAGE
};

// The UTF-8 text of a message; empty for an unknown id.
const char* MessageText(MessageId message);

// The display name in every caption and message box title.
constexpr const char* kDisplayName = "Whirlpane";
