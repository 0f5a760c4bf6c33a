#include "app/ui/deferred_steps.h"

#include "app/services/core/logging.h"

namespace bornelle::ui {

// The online client fills these; until then each says once that it ran.
void maybe_show_announcement(QWidget& /*window*/)
{
    services::get_logger("startup")->info("Annonces : étape différée sans service en ligne");
}

void maybe_offer_update(QWidget& /*window*/)
{
    services::get_logger("startup")->info("Mise à jour : étape différée sans service en ligne");
}

} // namespace bornelle::ui
