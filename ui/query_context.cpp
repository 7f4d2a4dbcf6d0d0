#include "ui/query_context.h"

#include <utility>

namespace velmora::ui {

QueryContext::QueryContext(std::shared_ptr<Controls> controls, web::MarketplaceHosts hosts)
    : QueryContext(std::move(controls), std::make_shared<checks::FetchSession>(std::move(hosts))) {}

QueryContext::QueryContext(std::shared_ptr<Controls> controls,
                           std::shared_ptr<checks::FetchSession> session)
    : controls_(std::move(controls)), session_(std::move(session)) {}

}  // namespace velmora::ui
