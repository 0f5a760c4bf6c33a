/*
 * Reads the rows per page of two reports from the settings, loaded again on each call.
 */
#include "app/services/pdf/page_chunks.h"

#include "app/services/core/settings.h"

namespace bornelle::services {

long long loop_rows_per_page()
{
    return setting_whole_number(*load_settings(), "rows_per_page", 15);
}

long long coordonnees_rows_per_page()
{
    return setting_whole_number(*load_settings(), "coordonnees_rows_per_page", 26);
}

} // namespace bornelle::services
