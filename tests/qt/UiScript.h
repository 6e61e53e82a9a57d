#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace marlune::test {

// Plays a user's part against modal windows: each step waits until the widget it is for has
// come up, then acts on it. The action is queued (a zero-delay single shot), never run inside
// the polling timer: a modal window that the action opens would otherwise block the script.
// Past the time limit the script fails, and from then on closes every modal window it meets,
// so that a program that waits for more than the script gives cannot hang the test.
class UiScript : public QObject {
public:
    using Find = std::function<QWidget*()>;
    using Act = std::function<void(QWidget*)>;

    explicit UiScript(int timeLimitMs = 10000);

    UiScript& then(std::string description, Find find, Act act);
    void start();

    bool finished() const { return next_ == steps_.size(); }
    // What went wrong: the step that never came, or a program that did not end; empty if nothing.
    const std::string& failure() const { return failure_; }

    // Widgets to wait for.
    static Find dropWindow();           // the drop window, modal and on top
    static Find modal(const char* className); // the active modal window of a Qt class, e.g. "QMessageBox"

private:
    struct Step {
        std::string description;
        Find find;
        Act act;
    };
    void poll();
    static void closeModalWindows();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool acting_ = false;
    QTimer timer_;
    int elapsedMs_ = 0;
    int timeLimitMs_;
    std::string failure_;
};

} // namespace marlune::test
