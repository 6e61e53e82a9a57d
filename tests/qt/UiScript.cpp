/*
 * A repeating timer looks for the current step's widget and, once it is there, queues the step's
 * action on the event loop. Steps run in the order then() added them, one at a time. The time
 * limit covers the whole script, not a single step.
 */
#include "UiScript.h"

#include "qthost/DialogWindow.h"

#include <QApplication>

namespace marlune::test {

namespace {
constexpr int pollIntervalMs = 20;
}

UiScript::UiScript(int timeLimitMs)
    : timeLimitMs_(timeLimitMs)
{
    timer_.setInterval(pollIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
}

UiScript& UiScript::then(std::string description, Find find, Act act)
{
    steps_.push_back({ std::move(description), std::move(find), std::move(act) });
    return *this;
}

void UiScript::start()
{
    timer_.start();
}

void UiScript::poll()
{
    // Time is counted in ticks, not read from a clock: with a limit of 10000 the 501st tick is the
    // first one past it.
    elapsedMs_ += pollIntervalMs;
    if (elapsedMs_ > timeLimitMs_) {
        // Only the first failure is kept; later ticks just close windows.
        if (failure_.empty())
            failure_ = finished() ? "the program did not end after the last step"
                                  : "timed out waiting for: " + steps_[next_].description;
        closeModalWindows();
        return;
    }
    // acting_ keeps further ticks from queueing the same step twice before its action has run.
    if (finished() || acting_)
        return;
    QWidget* widget = steps_[next_].find();
    if (!widget)
        return;
    acting_ = true;
    QTimer::singleShot(0, this, [this, widget] {
        const Step& step = steps_[next_];
        // Both must change before act(): a modal window opened there runs its own event loop, in
        // which poll() already has to look for the next step.
        ++next_;
        acting_ = false;
        step.act(widget);
    });
}

void UiScript::closeModalWindows()
{
    // Closes one window per tick; a modal window beneath it has its turn on a later tick.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->done(-1);
}

UiScript::Find UiScript::dropWindow()
{
    return []() -> QWidget* {
        auto* window = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        return window && window->isVisible() ? window : nullptr;
    };
}

UiScript::Find UiScript::modal(const char* className)
{
    return [className]() -> QWidget* {
        QWidget* window = QApplication::activeModalWidget();
        return window && window->isVisible() && window->inherits(className) ? window : nullptr;
    };
}

} // namespace marlune::test
