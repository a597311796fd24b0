/*
 * Expands the shared message list into a switch that returns the texts.
 */
#include "resources/messages.h"

const char* MessageText(MessageId message) {
  switch (message) {
#define MESSAGE(id, name, text) \
  case MessageId::name:         \
    return text;
#include "resources/messages.inc"
#undef MESSAGE
  }
  return "";
}
