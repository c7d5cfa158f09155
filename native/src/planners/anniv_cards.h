#pragma once
// Anniversary cards on the desktop: one borderless, non-activating window per
// anniversary that the day widget pins, built by the card commands and by the
// anniversary drag.
#include <cstdint>
#include <optional>
#include <string>

#include "core/command.h"
#include "framework/app.h"

namespace norlet::planners {

struct CardRequest {
  std::string id;
  std::string data;  // the card data's JSON text
  std::int32_t x = -1, y = -1;  // physical; a negative one means no position
  std::optional<double> w, h;   // logical
};

// Builds the card or gives an open one its new data (and place and size).
CommandResult open_anniv_card_window(framework::App& app, const CardRequest& request);

std::string card_label(const std::string& id);
// The card's data global: {id, data} with data null when the text is not JSON.
Json card_data(const std::string& id, const std::string& data_text);
// The primary monitor's scale factor, 1 when it cannot be read.
double primary_scale(framework::App& app);


}  // namespace norlet::planners
