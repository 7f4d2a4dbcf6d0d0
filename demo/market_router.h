// Answers requests for the marketplace's services from the sample catalogue, the
// way the real hosts answer them, for a client that reaches us as its HTTP proxy.
#pragma once

#include <string>

#include "demo/catalogue.h"
#include "tests/support/http_exchange.h"
#include "web/hosts.h"

namespace velmora::demo {

class MarketRouter {
  public:
    // The catalogue must outlive the router.
    explicit MarketRouter(const Catalogue& catalogue, const web::MarketplaceHosts& hosts = {});

    // Picks the service by the host the request is for (an absolute-form target, as a
    // proxy receives it, or else the Host field), then answers by path. Unknown hosts
    // and paths get a 404 page; the bare address of the demo itself gets an index page.
    testing::HttpReply Route(const testing::ReceivedRequest& request) const;

  private:
    testing::HttpReply SearchReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply ListReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply SuggestionReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply RelationalReply(const testing::ReceivedRequest& request) const;
    testing::HttpReply IndexReply() const;

    const Catalogue& catalogue_;
    std::string searchHost_;
    std::string listHost_;
    std::string suggestHost_;
    std::string relationalHost_;
};

}  // namespace velmora::demo
