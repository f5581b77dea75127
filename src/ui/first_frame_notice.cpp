/*
 * Raises `message` on the processing-error bridge, appending it on a new line to any waiting
 * message.
 */
#include "ui/first_frame_notice.h"

#include "core/globals.h"

namespace UI {

void noticeAtFirstFrame(const std::string& message) {
  const bool waiting = ProcessingExceptions.raised.load(std::memory_order_acquire);
  ProcessingExceptions.throwError(waiting ? ProcessingExceptions.msg() + "\n" + message : message);
}

}  // namespace UI
