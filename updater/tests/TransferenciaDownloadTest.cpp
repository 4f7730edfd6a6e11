#include "updater/ui/TransferenciaDownload.h"

#include <gtest/gtest.h>

namespace tarvex::ui {
namespace {

TEST(FormataTamanho, Placeholder) { EXPECT_EQ(FormataTamanho(0, {".", ","}), "0 bytes"); }

}  // namespace
}  // namespace tarvex::ui
