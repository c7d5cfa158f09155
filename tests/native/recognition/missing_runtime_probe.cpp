// Runs where no inference runtime can be found; prints what create_engine says.
#include <cstdio>

#include "recognition/embedded_models.h"
#include "recognition/ort/inference_engine.h"

int main() {
  using namespace norlet::recognition;
  auto engine = create_engine(embedded_detection_model());
  if (engine) {
    std::puts("engine unexpectedly created");
    return 1;
  }
  std::puts(engine.error().text().c_str());
  return 0;
}
