/*
 * Lets an outside session manager drive the program by OSC messages, and reports the program's
 * state back to it. announce() opens the link and ties its socket to the event loop; from then on
 * received() picks the handler for a message by its path, and an open or save is answered through
 * reply() or refuse(). sessionFile_ is set by a successful open and gates both saving and the
 * reports of unsaved changes. answering_ holds back the window's own change events while an open
 * or save runs, so that the answer goes out before the new state.
 */
#include "app/nsm/NsmClient.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>

#include <unistd.h>

#include "app/session/SessionController.h"
#include "platform/Log.h"
#include "session/SessionFile.h"

namespace {

// The protocol's own error codes.
constexpr int kErrorGeneral = -1;
constexpr int kErrorNoSessionOpen = -6;

// A value of another type reads as empty text, so a caller that must tell the two apart checks
// with allStrings first.
QString textOf(const platform::OscValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? QString::fromStdString(*text) : QString();
}

// Looks at the first `count` arguments alone: more may follow, of whatever type.
bool allStrings(const platform::OscArguments& arguments, std::size_t count) {
    if (arguments.size() < count) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::holds_alternative<std::string>(arguments[i])) {
            return false;
        }
    }
    return true;
}

void log(const QString& line) {
    platform::logLine(line.toStdString());
}

}  // namespace

// Qt runs the filter installed last first, so this object has to be built after the session's own
// filter is on the window.
NsmClient::NsmClient(QMainWindow& window, SessionController& sessions, QObject* parent)
    : QObject(parent), window_(window), sessions_(sessions) {
    // After the session's own filter, so that a close comes here first and only hides.
    window_.installEventFilter(this);
}

NsmClient::~NsmClient() {
    window_.removeEventFilter(this);
}

bool NsmClient::announce(const QString& url, const QString& executable) {
    const bool opened = link_.open(
        url.toStdString(), [this](const std::string& path, const platform::OscArguments& args) {
            received(path, args);
        });
    if (!opened) {
        log(QStringLiteral("No session manager at \"%1\": NSM_URL is no address it answers at.")
                .arg(url));
        return false;
    }
    // The descriptor is asked for only once the link is open. Reading from the event loop keeps
    // the handlers on the thread that owns the window.
    notifier_ = std::make_unique<QSocketNotifier>(link_.socketFd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { link_.receive(); });
    // The order and the types are the protocol's: name, capabilities, executable, version, process
    // id. The executable goes without its directories, "/usr/bin/justkeys" as "justkeys".
    const bool sent = link_.send(
        "/nsm/server/announce", {std::string("justkeys"), std::string(kCapabilities),
                                 QFileInfo(executable).fileName().toStdString(), int32_t{kApiMajor},
                                 int32_t{kApiMinor}, static_cast<int32_t>(getpid())});
    if (!sent) {
        log(QStringLiteral("The session manager at \"%1\" could not be told of justkeys.")
                .arg(url));
    }
    sessions_.keepNoAutosave();
    termination_ = std::make_unique<platform::TerminationWake>();
    if (termination_->isValid()) {
        // The notifier makes the wake-up an ordinary event, so quit() is called from the main loop
        // and not from within a signal handler.
        terminationNotifier_ =
            std::make_unique<QSocketNotifier>(termination_->fd(), QSocketNotifier::Read);
        connect(terminationNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            termination_->take();
            QCoreApplication::quit();
        });
    }
    return sent;
}

// Replies and errors count only when their first argument names the announce; others, and unknown
// paths, fall through without an answer.
void NsmClient::received(const std::string& path, const platform::OscArguments& arguments) {
    if (path == "/reply" && allStrings(arguments, 1) &&
        textOf(arguments[0]) == QLatin1String("/nsm/server/announce")) {
        answered(arguments);
    } else if (path == "/error" && allStrings(arguments, 1) &&
               textOf(arguments[0]) == QLatin1String("/nsm/server/announce")) {
        // The text is the third argument, after the path and the code; a shorter error is logged
        // with an empty message.
        const QString message = arguments.size() > 2 ? textOf(arguments[2]) : QString();
        log(QStringLiteral("The session manager refused justkeys: %1").arg(message));
    } else if (path == "/nsm/client/open") {
        openSession(arguments);
    } else if (path == "/nsm/client/save") {
        saveSession();
    } else if (path == "/nsm/client/show_optional_gui") {
        showWindow(true);
    } else if (path == "/nsm/client/hide_optional_gui") {
        showWindow(false);
    }
}

// Without a third argument a general name stands in. The window's state is sent at once, so that
// the manager knows it before it first asks for a change.
void NsmClient::answered(const platform::OscArguments& arguments) {
    managerName_ = arguments.size() > 2 ? textOf(arguments[2]) : QStringLiteral("a manager");
    log(QStringLiteral("Session manager %1 keeps this session.").arg(managerName_));
    link_.send(window_.isVisible() ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", {});
}

// Three strings are required, though only the first, the path prefix, is read. Each way out sends
// exactly one answer, a reply or an error.
void NsmClient::openSession(const platform::OscArguments& arguments) {
    if (!allStrings(arguments, 3)) {
        refuse("/nsm/client/open", kErrorGeneral, QStringLiteral("open needs a path"));
        return;
    }
    // The manager names a prefix of the client's own; the session file is that and its suffix.
    const QString file = textOf(arguments[0]) + QLatin1String(session::kFileSuffix);
    bool done = false;
    // Loading or saving can change the window's modified flag, and Qt delivers that event at once,
    // within the call; the flag set here keeps eventFilter from reporting it ahead of the answer.
    answering_ = true;
    if (QFileInfo::exists(file)) {
        done = sessions_.open(file);
    } else {
        sessions_.newSession();  // a new client of the session starts from the defaults
        done = sessions_.saveTo(file);
    }
    answering_ = false;
    if (!done) {
        refuse("/nsm/client/open", kErrorGeneral,
               QStringLiteral("The session \"%1\" could not be opened.").arg(file));
        return;
    }
    // Has to be set before tellModified(), which sends nothing while no file is known.
    sessionFile_ = file;
    reply("/nsm/client/open", QStringLiteral("Session open"));
    toldModified_ = !sessions_.isModified();  // so that the state goes out once now
    tellModified(sessions_.isModified());
}

void NsmClient::saveSession() {
    if (sessionFile_.isEmpty()) {
        refuse("/nsm/client/save", kErrorNoSessionOpen, QStringLiteral("No session is open"));
        return;
    }
    answering_ = true;
    const bool saved = sessions_.saveTo(sessionFile_);
    answering_ = false;
    if (!saved) {
        refuse("/nsm/client/save", kErrorGeneral,
               QStringLiteral("The session \"%1\" could not be saved.").arg(sessionFile_));
        return;
    }
    reply("/nsm/client/save", QStringLiteral("Saved"));
    // Makes up for the events held back above: if "dirty" was told and the save cleared it,
    // "clean" goes out now; if nothing changed, nothing is sent.
    tellModified(sessions_.isModified());
}

// Serves both the manager's requests and a close by the user. The state is sent even if the window
// was already so, which gives each request its confirmation.
void NsmClient::showWindow(bool shown) {
    window_.setVisible(shown);
    if (shown) {
        window_.raise();
        window_.activateWindow();
    }
    link_.send(shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", {});
}

// Sends changes only: toldModified_ is what the manager last heard, so repeated events with the
// same state cost no message.
void NsmClient::tellModified(bool modified) {
    if (sessionFile_.isEmpty() || modified == toldModified_) {
        return;
    }
    toldModified_ = modified;
    link_.send(modified ? "/nsm/client/is_dirty" : "/nsm/client/is_clean", {});
}

void NsmClient::reply(const char* command, const QString& message) {
    link_.send("/reply", {std::string(command), message.toStdString()});
}

void NsmClient::refuse(const char* command, int code, const QString& message) {
    log(message);
    link_.send("/error", {std::string(command), int32_t{code}, message.toStdString()});
}

// While the link is not open, events pass untouched and a close works as usual. A modified change
// is only observed and still reaches the window.
bool NsmClient::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && link_.isOpen()) {
        if (event->type() == QEvent::ModifiedChange && !answering_) {
            tellModified(window_.isWindowModified());
        } else if (event->type() == QEvent::Close) {
            // The manager decides when the program ends: closing the window only hides it.
            event->ignore();
            showWindow(false);
            // True ends the delivery here, so neither the filters installed earlier nor the window
            // itself see the close.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
