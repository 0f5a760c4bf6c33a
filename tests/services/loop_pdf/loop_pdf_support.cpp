/*
 * Provides the loop PDF tests with a sample report, captured log entries, shell scripts and small
 * folder and text queries. LogCapture adds its own sink to a component's logger when built and
 * takes it out when destroyed, so entries are gathered only during its lifetime. Readers get
 * copies of the entries, taken under the lock that also covers writing.
 */
#include "tests/services/loop_pdf/loop_pdf_support.h"

#include "app/services/core/logging.h"

#include "tests/support/temp_dir.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>

namespace bornelle::testing {

models::FermetureBouclesReport loop_report(int rows)
{
    models::FermetureBouclesReport report;
    report.cadastre.service_cadastre = "Antananarivo";
    report.cadastre.nature_affaire = "Immatriculation";
    report.cadastre.propriete_dite = "Ambohibe";
    report.cadastre.requisition = "1234-BA";
    report.cadastre.titre = "5678";
    report.cadastre.sd = "SD";
    report.cadastre.sd_numero = "42";
    for (int i = 1; i <= rows; ++i) {
        // Values grow with i so that rows can be told apart: row 3 is "B3——P3" with about 0.03,
        // -0.006, 4.5 and 1003. With rows at 0 or below, none are added.
        report.rows.push_back(
            {"B" + std::to_string(i) + "——P" + std::to_string(i), 0.01 * i, -0.002 * i, 1.5 * i, 1000.0 + i});
    }
    return report;
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::vector<LogEntry> copy()
    {
        // base_sink holds this same mutex while it calls sink_it_, so a copy never sees a
        // half-added entry.
        std::lock_guard lock(mutex_);
        return entries;
    }

protected:
    std::vector<LogEntry> entries;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view into the caller's buffer, so its text must be copied before
        // returning. It is the bare message, without the time or level a formatter adds.
        entries.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

LogCapture::LogCapture(const std::string& component)
    : m_logger(services::get_logger(component)), m_sink(std::make_shared<Sink>())
{
    // spdlog does not lock this list, so build and destroy a capture while no other thread uses
    // the logger.
    m_logger->sinks().push_back(m_sink);
}

LogCapture::~LogCapture()
{
    auto& sinks = m_logger->sinks();
    // Removes by pointer, so other sinks, including those of another capture on the same logger,
    // stay in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), m_sink), sinks.end());
}

std::vector<LogEntry> LogCapture::entries() const
{
    return m_sink->copy();
}

std::vector<LogEntry> LogCapture::at(spdlog::level::level_enum level) const
{
    std::vector<LogEntry> out;
    for (const auto& entry : entries()) {
        // Matches the exact level: asking for warnings does not return errors.
        if (entry.level == level) {
            out.push_back(entry);
        }
    }
    return out;
}

std::filesystem::path write_script(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& body)
{
    const auto path = folder / name;
    write_file(path, "#!/bin/sh\n" + body + "\n");
    // Adds the owner's rights to those the file already has; without the execute bit the script
    // could not be started directly.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    return path;
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so sorting keeps comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    // Continues after the whole match, so overlaps count once: "aa" occurs once in "aaa". The
    // needle must not be empty, or the position would never advance.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

} // namespace bornelle::testing
