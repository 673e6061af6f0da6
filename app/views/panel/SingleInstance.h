#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <memory>

class QLocalServer;

namespace quillmet {

// One running application per user. The first process holds a lock in the
// user's private runtime folder and listens on a local socket beside it; a
// later one finds the lock taken, asks the first to bring its panel forward
// and ends without starting anything of its own (no second hook server).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What start() found.
    enum class Role { primary, handedOver };

    // The user's private runtime folder: quillmet in $XDG_RUNTIME_DIR when that
    // is the user's own 0700 folder, else quillmet-runtime in the user's cache
    // folder ($XDG_CACHE_HOME, else ~/.cache). Created 0700; a folder that is
    // not the user's own, or open to others, is refused (Error).
    static std::filesystem::path runtimeFolder();

    // In `folder` (runtimeFolder() by default).
    explicit SingleInstance(QObject* parent = nullptr);
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    const std::filesystem::path& folder() const { return folder_; }
    QString socketPath() const;

    // Takes the lock and listens (primary), or hands over to the process that
    // holds it (handedOver). Throws Error when neither works: the lock cannot
    // be made, or its holder does not answer within `timeoutMs`.
    Role start(int timeoutMs = 3000);

signals:
    // Another launch asked for the panel.
    void activationRequested();

private:
    bool handOver(int timeoutMs) const;
    void listen();

    std::filesystem::path folder_;
    int lockFile_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace quillmet
