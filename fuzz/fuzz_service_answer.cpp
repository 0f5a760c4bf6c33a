// Feeds arbitrary bytes to the reader of the online service's answers and
// to the policy, release and announcement readers behind it. Only the
// answer's own error may come out; an accepted answer must read the same
// once printed and read again.

#include "online/announcements.h"
#include "online/json_answer.h"
#include "online/online_client.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace bornelle::online;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Json answer;
    try {
        answer = parse_answer(bytes);
    } catch (const AnswerError&) {
        return 0;
    }
    if (!answer.is_object() || parse_answer(answer.dump()) != answer) {
        std::abort();
    }
    const PolicyInfo policy = policy_from_json(answer);
    for (const Json& item : policy.announcements) {
        (void)shown_announcement(item);
    }
    for (const char* current : {"0.0.0", "1.3.3", "99.0"}) {
        try {
            auto offer = update_from_json(answer, current);
            if (offer && (offer->version.empty() || offer->url.empty())) {
                std::abort();
            }
        } catch (const AnswerError&) {
            // A download address that is no web address: refused by design.
        }
    }
    return 0;
}
