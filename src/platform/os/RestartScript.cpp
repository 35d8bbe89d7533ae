/*
 * Builds the script text from absolute paths, each passed through ShellQuoted; UpdateScript edits
 * the output of RestartScript, and StartShellScript runs a saved script with /bin/sh.
 */
#include "platform/os/RestartScript.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

QByteArray ShellQuoted(const QByteArray& word) {
    QByteArray quoted;
    quoted.reserve(word.size() + 2);
    quoted += '\'';
    for (const char c : word) {
        // Example: it's becomes 'it'\''s': the quote is closed, an escaped quote added, and the
        // quote reopened.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

QByteArray RestartScript(const QString& folder, const QString& program, const QString& lockPath) {
    // Absolute paths: a word that began with "-" would be read as an option.
    QString dir = QFileInfo(folder).absoluteFilePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    const QByteArray lock = QFile::encodeName(QFileInfo(lockPath).absoluteFilePath());
    const QByteArray exe = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    // If cd fails the script stops instead of starting the program in another folder; flock runs
    // true once the lock is free and releases it at once.
    return "cd " + ShellQuoted(QFile::encodeName(dir)) + " || exit 1\n" +  //
           "flock " + ShellQuoted(lock) + " true\n" +                      //
           "exec " + ShellQuoted(exe) + '\n';
}

QByteArray UpdateScript(const QString& folder, const QString& program, const QString& lockPath) {
    QByteArray script = RestartScript(folder, program, lockPath);
    const QByteArray exe = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    // The last "exec " begins the final line, so the chmod line lands just before it.
    const qsizetype exec = script.lastIndexOf("exec ");
    script.insert(exec, "chmod +x " + ShellQuoted(exe) + " || exit 1\n");
    return script;
}

bool StartShellScript(const QString& scriptPath) {
    // The script's own folder becomes the working directory of the shell.
    return QProcess::startDetached(u"/bin/sh"_s, {scriptPath},
                                   QFileInfo(scriptPath).absolutePath());
}
