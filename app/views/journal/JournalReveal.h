#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>

namespace quillmet {

// Shows the journal file in the desktop's file manager: the file selected,
// through the file manager's D-Bus interface (org.freedesktop.FileManager1),
// or, when no file manager answers or the file does not exist yet, the folder
// that holds it opened by the desktop. No command line is ever built. Errors
// are not reported: the journal goes on.
class JournalReveal {
public:
    JournalReveal() = delete;

    static void show(const std::filesystem::path& file);

    // The arguments of ShowItems: the file's URI, and no start-up id.
    static QStringList itemUris(const std::filesystem::path& file);
    // The folder that holds the file, as a local URL.
    static QUrl folderUrl(const std::filesystem::path& file);
};

} // namespace quillmet
