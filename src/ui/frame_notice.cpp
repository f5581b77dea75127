/*
 * Holds user notices apart from job errors: noticeAtNextFrame appends to any waiting text, and
 * showWaitingNotice posts it as one alert.
 */
#include "ui/frame_notice.h"

#include "core/exceptions.h"
#include "platform/dialogs.h"
#include "platform/job_queues.h"

namespace UI {
namespace {

ExcpetionBridge waitingNotice;

}  // namespace

void noticeAtNextFrame(const std::string& message) {
  const bool waiting = waitingNotice.raised.load(std::memory_order_acquire);
  waitingNotice.throwError(waiting ? waitingNotice.msg() + "\n" + message : message);
}

void showWaitingNotice() {
  // Clearing the flag in the same atomic step shows each waiting text only once.
  if (!waitingNotice.raised.exchange(false)) return;
  Jobs::mainQueue().post(
      [text = waitingNotice.msg()] { Platform::dialogs().alert("Error", "Ok", "Cancel", text); });
}

}  // namespace UI
