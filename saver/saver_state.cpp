/*
 * Defines the zero-initialised state record that the saver code shares.
 */
#include "saver/saver_state.h"

SaverState saver{};
