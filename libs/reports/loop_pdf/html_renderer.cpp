/*
 * Runs the HTML engine as a child process: the page goes in through standard input and the PDF
 * comes out at a path given on the command line. render_html_to_pdf finds the program, then gives
 * write_pdf_file a callback that runs it on whatever path write_pdf_file passes. run_renderer
 * returns only when a non-empty file stands at that path; every other outcome is an exception,
 * which is how a failed attempt is reported. A single deadline covers both the start of the
 * program and its work.
 */
#include "reports/loop_pdf/html_renderer.h"

#include "base/models/errors.h"
#include "base/qt/qt_text.h"
#include "reports/loop_pdf/engine_failure.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>
#include <system_error>

namespace bornelle::services {

namespace {

using models::PdfGenerationError;

// Enough of a Python traceback to name the fault without flooding a dialog.
constexpr qsizetype ERROR_OUTPUT_LIMIT = 1000;
// After a kill the process is gone almost at once; this only bounds a stuck reap.
constexpr int KILL_GRACE_MS = 5000;

// A folder URL needs its trailing slash, or relative references resolve
// against its parent.
QString base_url(const std::filesystem::path& base_dir)
{
    QString url = QUrl::fromLocalFile(qt_path(std::filesystem::absolute(base_dir))).toString();
    if (!url.endsWith(QLatin1Char('/'))) {
        url += QLatin1Char('/');
    }
    return url;
}

// Keeps the end of a long text, because a Python traceback names the exception on its last lines.
// Reading empties the channel, so a second call would not give the same text again.
std::string error_output(QProcess& process)
{
    QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (text.size() > ERROR_OUTPUT_LIMIT) {
        text = QStringLiteral("…") + text.right(ERROR_OUTPUT_LIMIT);
    }
    return utf8_text(text);
}

// Whole seconds are shown as seconds: 120000 ms gives "120 s", 1500 ms gives "1500 ms".
std::string duration_text(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0) {
        return std::to_string(duration.count() / 1000) + " s";
    }
    return std::to_string(duration.count()) + " ms";
}

std::string with_details(std::string message, const std::string& details)
{
    if (!details.empty()) {
        message += " : " + details;
    }
    return message;
}

void run_renderer(const QString& program, std::string_view html, const std::filesystem::path& base_dir,
                  const std::filesystem::path& target, std::chrono::milliseconds timeout)
{
    const std::string name(HTML_RENDERER_PROGRAM);
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--encoding"), QStringLiteral("utf-8"), QStringLiteral("--base-url"),
                          base_url(base_dir), QStringLiteral("-"), qt_path(target)});
    // Standard output is never read, so it is discarded rather than buffered; standard error stays
    // readable for error_output.
    process.setStandardOutputFile(QProcess::nullDevice());

    QDeadlineTimer deadline(timeout.count());
    process.start();
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        throw PdfGenerationError("impossible de lancer " + name + " : " + utf8_text(process.errorString()));
    }
    process.write(html.data(), static_cast<qint64>(html.size()));
    // The "-" argument makes the program read its page until end of input; without this close it
    // would wait for more until the time-out.
    process.closeWriteChannel();

    // Only what the start left of the timeout is spent here. The floor of 0 matters because a
    // negative value means waiting without limit.
    if (!process.waitForFinished(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
        process.kill();
        // kill does not wait, so this gives the child time to end before the exception reaches
        // write_pdf_file.
        process.waitForFinished(KILL_GRACE_MS);
        throw PdfGenerationError(name + " sans réponse après " + duration_text(timeout) + ", arrêté");
    }
    // Checked before the exit code, which means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit) {
        throw PdfGenerationError(with_details(name + " s'est arrêté anormalement", error_output(process)));
    }
    if (process.exitCode() != 0) {
        throw PdfGenerationError(
            with_details(name + " a échoué (code " + std::to_string(process.exitCode()) + ")", error_output(process)));
    }
    // Exit code 0 does not prove that a file was written. With the error code, a missing file gets
    // the same message as an empty one.
    std::error_code ec;
    const auto size = std::filesystem::file_size(target, ec);
    if (ec || size == 0) {
        throw PdfGenerationError(with_details(name + " n'a écrit aucun PDF", error_output(process)));
    }
}

} // namespace

std::filesystem::path render_html_to_pdf(std::string_view html, const std::filesystem::path& base_dir,
                                         const PdfTarget& output, std::chrono::milliseconds timeout)
{
    // The result is empty when nothing is found; the separate exception type lets a caller tell a
    // missing engine from a failed conversion.
    const QString program = QStandardPaths::findExecutable(QString::fromUtf8(HTML_RENDERER_PROGRAM));
    if (program.isEmpty()) {
        throw HtmlEngineMissingError("programme " + std::string(HTML_RENDERER_PROGRAM) +
                                     " introuvable (PATH), moteur HTML non disponible");
    }
    return write_pdf_file(
        output, [&](const std::filesystem::path& target) { run_renderer(program, html, base_dir, target, timeout); });
}

} // namespace bornelle::services
