#pragma once

namespace bornelle::services {

// Qt paints text only inside a QGuiApplication. Programs that write PDFs
// without a window call this before creating theirs, so that it runs on the
// offscreen platform (no display needed) unless QT_QPA_PLATFORM says otherwise.
void use_offscreen_platform_by_default();

} // namespace bornelle::services
