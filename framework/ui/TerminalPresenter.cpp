#include "Presenter.h"

#include "Controls.h"
#include "EventLoop.h"
#include "RetryCountdown.h"
#include "StatusLine.h"
#include "Window.h"

#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fw {

namespace {

// Message boxes and the beep go to standard error. When standard error is a
// terminal, the visible window is drawn as one status line (title, label and
// a progress bar) that is redrawn in place; while the window waits to try
// again, the line says so and counts the seconds down. The line is fitted to
// the terminal's width, asked again whenever the terminal is resized: a
// line that wrapped would leave a cut-off row behind at every redraw.
class TerminalPresenter final : public Presenter {
    using Clock = std::chrono::steady_clock;

public:
    TerminalPresenter() : interactive_(isatty(STDERR_FILENO) == 1) {}

    void messageBox(std::string_view text) override
    {
        clearLine();
        std::string line(text);
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        redraw();
    }

    void beep() override
    {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }

    void windowShown(Window& window) override
    {
        if (&window != shown_)
            countdown_.set(std::nullopt);
        shown_ = &window;
        redraw();
    }

    void windowChanged(Window& window) override
    {
        if (&window == shown_)
            redraw();
    }

    void windowClosed(Window& window) override
    {
        if (&window != shown_)
            return;
        countdown_.set(std::nullopt);
        resized_.reset();
        clearLine();
        shown_ = nullptr;
    }

    void retryPending(Window& window, std::optional<Clock::time_point> at) override
    {
        if (&window != shown_)
            return;
        // A line nobody sees needs no countdown.
        countdown_.set(interactive_ ? at : std::nullopt);
    }

    void finish() override
    {
        // The countdown and the signal watch must not outlive the loop they
        // wait on.
        countdown_.set(std::nullopt);
        resized_.reset();
        clearLine();
    }

private:
    void redraw()
    {
        if (!interactive_ || !shown_)
            return;
        if (!resized_)
            watchSize();
        StatusLine status;
        status.text = shown_->Title().str();
        for (Ref<Object> const& c : shown_->controls()) {
            if (auto* label = dynamic_cast<Label*>(c.get()))
                status.text += "  " + label->Text().str();
        }
        for (Ref<Object> const& c : shown_->controls()) {
            auto* bar = dynamic_cast<ProgressBar*>(c.get());
            if (bar && bar->Maximum() > 0) {
                status.fraction = static_cast<double>(bar->Value()) / bar->Maximum();
                break;
            }
        }
        status.note = countdown_.text();
        // A line break or a control character would move the cursor off the
        // line that is redrawn.
        for (char& c : status.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        std::string const line = status.fit(columns_);
        if (line == last_)
            return;
        last_ = line;
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    // Asks the terminal for its width now and again after every resize;
    // 80 columns when it cannot tell.
    void watchSize()
    {
        askColumns();
        resized_ = std::make_unique<boost::asio::signal_set>(EventLoop::instance().io(), SIGWINCH);
        waitForResize();
    }

    void waitForResize()
    {
        resized_->async_wait([this](boost::system::error_code const& ec, int) {
            if (ec)
                return;
            askColumns();
            redraw();
            waitForResize();
        });
    }

    void askColumns()
    {
        winsize size{};
        columns_ = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    }

    void clearLine()
    {
        if (!drawn_)
            return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
        last_.clear();
    }

    bool interactive_;
    bool drawn_ = false;
    Window* shown_ = nullptr;
    std::string last_;
    int columns_ = 80;
    std::unique_ptr<boost::asio::signal_set> resized_;
    RetryCountdown countdown_{[this] { redraw(); }};
};

std::unique_ptr<Presenter>& presenter()
{
    static std::unique_ptr<Presenter> p = MakeTerminalPresenter();
    return p;
}

}

std::unique_ptr<Presenter> MakeTerminalPresenter() { return std::make_unique<TerminalPresenter>(); }

Presenter& CurrentPresenter() { return *presenter(); }

void SetPresenter(std::unique_ptr<Presenter> p) { presenter() = std::move(p); }

}
