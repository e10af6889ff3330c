/*
 * Keeps one cursor for the whole process in a file-local variable, initially the arrow.
 */
#include "platform/ui/Cursor.h"

namespace platform {

namespace {
Cursor currentCursor = Cursor::Arrow;
}

Cursor CursorState::current() { return currentCursor; }
void CursorState::set(Cursor cursor) { currentCursor = cursor; }

}  // namespace platform
