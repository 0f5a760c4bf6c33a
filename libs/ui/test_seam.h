#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace bornelle::ui {

// Test builds only (BORNELLE_TEST_HOOKS): lets the update scripts drive an
// installed program with nobody in front of it. Release builds compile these
// to nothing.
//   BORNELLE_TEST_RECORD=FILE      one JSON line per start, smoke run, message,
//                                  update offer and exit, appended to FILE
//   BORNELLE_TEST_ANSWERS=1        every message is answered by its default
//                                  button (OK, Oui); an update offer by
//                                  "Installer la mise a jour" when it can be
//                                  installed automatically, else "Plus tard";
//                                  after a failed installation, the browser
//                                  is declined and the offer closed
//   BORNELLE_TEST_QUIT_AFTER_MS=N  the interactive run ends N ms after its
//                                  event loop began or later, once no
//                                  dialog is open and no online request is
//                                  under way (from 1000 on, after both
//                                  deferred steps)

// Appends {"event": event, "pid": …, fields…} to the record, if one is asked for.
void record_test_event(std::string_view event, const nlohmann::json& fields = nlohmann::json::object());

// Once the Qt application exists: the answers and the quit timer.
void start_test_seam();

} // namespace bornelle::ui
