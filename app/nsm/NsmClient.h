#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <string>

#include "platform/OscLink.h"
#include "platform/TerminationWake.h"

class QMainWindow;
class SessionController;

// A client of a session manager that speaks the NSM protocol (New Session Manager, RaySession,
// Agordejo): started with NSM_URL set, the program announces itself, keeps its session in the
// file the manager names (instead of the autosave), saves it when told, says when it has
// changes not saved, shows and hides its window when asked, and a close of the window only hides
// it; SIGTERM, by which the manager ends its clients, quits as the menu does. Main thread.
class NsmClient : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kCapabilities = ":switch:dirty:optional-gui:";
    static constexpr int kApiMajor = 1;
    static constexpr int kApiMinor = 2;

    NsmClient(QMainWindow& window, SessionController& sessions, QObject* parent = nullptr);
    ~NsmClient() override;
    NsmClient(const NsmClient&) = delete;
    NsmClient& operator=(const NsmClient&) = delete;

    // Announces the program to the manager at `url`; false, with one log line, when no message
    // can go there. `executable` is the name the manager started it by.
    bool announce(const QString& url, const QString& executable);
    // The manager's name once it answered the announce; empty before.
    const QString& managerName() const { return managerName_; }
    // The session file the manager gave; empty until it opened one.
    const QString& sessionFile() const { return sessionFile_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void received(const std::string& path, const platform::OscArguments& arguments);
    void answered(const platform::OscArguments& arguments);
    void openSession(const platform::OscArguments& arguments);
    void saveSession();
    void showWindow(bool shown);
    void tellModified(bool modified);
    void reply(const char* command, const QString& message);
    void refuse(const char* command, int code, const QString& message);

    QMainWindow& window_;
    SessionController& sessions_;
    platform::OscLink link_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<platform::TerminationWake> termination_;
    std::unique_ptr<QSocketNotifier> terminationNotifier_;
    QString managerName_;
    QString sessionFile_;
    bool toldModified_ = false;
    bool answering_ = false;  // the state changes that an open or a save makes follow its answer
};
