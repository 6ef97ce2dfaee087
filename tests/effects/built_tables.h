// One set of start-up tables shared by the read-only tests of the effects:
// the tunnel tables and texture pages take a noticeable time to build.
#pragma once

#include <memory>
#include <string>

#include "effects/textures.h"
#include "effects/tunnel.h"
#include "frame/buffers.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show_clock.h"

namespace orvane::test_tables {

struct BuiltTables {
  VirtualPlatform platform;
  Buffers buffers{platform};
  ShowClock clock{platform, Build::soundKit};
  Tunnel tunnel{buffers, clock, platform};
  Textures textures{buffers};
  std::string dotsAfterPlanes, dotsAfterTable;

  BuiltTables() {
    buffers.allocateBuffers();
    tunnel.buildTunnelPlanes();
    dotsAfterPlanes = platform.console();
    tunnel.buildTunnelTable();
    dotsAfterTable = platform.console();
    textures.buildTexturePages();
    textures.buildIntensityMap();
    textures.buildBumpMap();
  }
};

// Built on first use; tests must not change it.
inline const BuiltTables& builtTables() {
  static const std::unique_ptr<BuiltTables> tables = std::make_unique<BuiltTables>();
  return *tables;
}

}  // namespace orvane::test_tables
