/*
 * Shares a file over a veth pair and fetches it with curl from inside a separate network
 * namespace, so the request arrives from a private LAN address instead of loopback. The namespace
 * object sets up both ends, simulated adapters describe the host end, and the share picks its bind
 * address from them. The HTTP status and the downloaded bytes are then compared with the source
 * file. Where the network setup fails, the test is skipped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/services.h"
#include "share_fixture.h"
#include "platform/sim/network_adapters.h"

namespace norlet::local_share {
namespace {

using test::shell;

// A namespace with one end of a veth pair; the other end (ours) gets a private
// address that the share binds to through the real interface choice.
class VethNamespace {
 public:
  VethNamespace() {
    // The process id keeps parallel runs apart. The modulo caps the interface names at 8
    // characters, within the 15 that Linux allows.
    name_ = "nlshare" + std::to_string(::getpid());
    host_ = "nlh" + std::to_string(::getpid() % 100000);
    peer_ = "nlp" + std::to_string(::getpid() % 100000);
    if (shell("ip netns add " + name_ + " 2>&1").status != 0) return;
    made_ = shell("ip link add " + host_ + " type veth peer name " + peer_ + " netns " + name_ +
                  " && ip addr add 10.231.77.1/24 dev " + host_ + " && ip link set " + host_ +
                  " up && ip netns exec " + name_ + " ip addr add 10.231.77.2/24 dev " + peer_ +
                  " && ip netns exec " + name_ + " ip link set " + peer_ + " up && ip netns exec " + name_ +
                  " ip link set lo up")
                .status == 0;
  }
  ~VethNamespace() {
    // Runs after a failed or partial setup too, so errors are discarded. Deleting one end of a
    // veth pair removes the other as well.
    shell("ip link del " + host_ + " 2>/dev/null");
    shell("ip netns del " + name_ + " 2>/dev/null");
  }
  bool ok() const { return made_; }
  const std::string& name() const { return name_; }
  const std::string& host_if() const { return host_; }

 private:
  std::string name_, host_, peer_;
  bool made_ = false;
};

TEST(ShareNamespace, DownloadFromInsideTheNamespaceWithCurl) {
  VethNamespace ns;
  if (!ns.ok()) GTEST_SKIP() << "cannot create a network namespace with a veth pair here (needs CAP_NET_ADMIN)";
  auto sim = std::make_shared<platform::sim::NetworkAdapters>();
  // The file ends in a newline, at which stoul stops.
  auto index = static_cast<std::uint32_t>(std::stoul(shell("cat /sys/class/net/" + ns.host_if() + "/ifindex").out));
  sim->set_adapters(std::vector<platform::NetworkAdapter>{
      {"docker0", 1, {platform::ipv4_address(172, 17, 0, 1)}},
      {ns.host_if(), index, {platform::ipv4_address(10, 231, 77, 1)}}});
  // The fixture is built and the file picked while the simulation is installed. The session below
  // no longer needs it there, since its chooser lambda uses sim directly.
  auto previous = platform::services().network_adapters;
  platform::services().network_adapters = sim;

  test::ShareFixture f;
  test::TempDir scratch;
  auto dir = scratch.path();
  auto bytes = test::pattern_bytes(100000, 9);
  test::write_file(dir / "n.bin", bytes);
  auto handle = f.pick(dir / "n.bin");
  platform::services().network_adapters = previous;
  // The production chooser: the docker bridge is virtual and is tried after the veth address.
  auto made = create_share_session(f.app(), f.app().state<LocalShareState>(), {{handle}, {}, {}, {}},
                                   [&] { return choose_lan_addresses(*sim); });
  ASSERT_TRUE(made);
  auto bind = (*made)["bindAddress"].get<std::string>();
  EXPECT_EQ(bind.substr(0, bind.find(':')), "10.231.77.1");
  auto session = find_share_session(f.state(), (*made)["sessionId"].get<std::string>());
  auto out = dir / "from-ns.bin";
  // The body goes to the file and -w prints only the status code, so the captured output is
  // exactly 200 on success.
  auto r = shell("ip netns exec " + ns.name() + " curl -s --max-time 10 -o " + out.string() + " -w '%{http_code}' 'http://" +
                 bind + "/d/" + session->token + "'");
  EXPECT_EQ(r.out, "200");
  EXPECT_TRUE(test::read_file(out) == bytes);
}

}  // namespace
}  // namespace norlet::local_share
