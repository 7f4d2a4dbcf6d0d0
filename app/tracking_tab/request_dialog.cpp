/*
 * Builds and runs the edit dialog of a tracked check. The constructor fills each field from the
 * request it is given. accept() checks the area and, for a category list, the address before it
 * lets the dialog close. Request() lays the fields over a copy of that original request, so the
 * source and every field the form does not show pass through unchanged. Edit ties these together:
 * it runs the dialog modally and reads Request() only after an accepted close, so each request it
 * returns has passed accept()'s checks.
 */
#include "app/tracking_tab/request_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <utility>

#include "app/area_box.h"
#include "app/qt_text.h"
#include "app/tracking_tab/tracking_texts.h"
#include "ranking/category/list_address.h"

namespace velmora::app {
namespace {

// A walk reads at most the pages the marketplace lists; the window's own
// walk has no cap, but a tracked check runs again and again.
constexpr int kMaxTrackedPages = ranking::kMaxListedPages;

}  // namespace

// A keyword search gets the keyword box and the order choice; a category list gets the address box
// and no order box. order_ then stays null, and Request() reads it only on the keyword branch.
RequestDialog::RequestDialog(const ranking::RankRequest& request, std::string listHost,
                             QWidget* parent)
    : QDialog(parent), original_(request), listHost_(std::move(listHost)) {
    setWindowTitle(QStringLiteral("修改跟踪"));
    const bool keyword = request.source == ranking::RankSource::KeywordSearch;
    auto* form = new QFormLayout();

    query_ = new QLineEdit(ToQ(keyword ? request.keyword : request.listAddress), this);
    query_->setObjectName(QStringLiteral("requestQuery"));
    query_->setMinimumWidth(360);
    form->addRow(keyword ? QStringLiteral("关键词：") : QStringLiteral("类目地址："), query_);

    if (keyword) {
        order_ = new QComboBox(this);
        order_->setObjectName(QStringLiteral("requestOrder"));
        order_->addItem(QStringLiteral("相关性"));
        order_->addItem(QStringLiteral("销量"));
        // Index 1 is sales and 0 is relevance. Request() maps the indices back the same way, so
        // the item order and both mappings must change together.
        order_->setCurrentIndex(request.order == ranking::SearchOrder::Sales ? 1 : 0);
        form->addRow(QStringLiteral("排序："), order_);
    }

    match_ = new QComboBox(this);
    match_->setObjectName(QStringLiteral("requestMatch"));
    match_->addItem(QStringLiteral("标题包含"));
    match_->addItem(QStringLiteral("SKU"));
    // Index 0 is the title match. Any other kind, WholeSku included, opens on the SKU entry.
    match_->setCurrentIndex(request.match == ranking::MatchKind::Title ? 0 : 1);
    form->addRow(QStringLiteral("匹配方式："), match_);

    condition_ = new QLineEdit(ToQ(request.condition), this);
    condition_->setObjectName(QStringLiteral("requestCondition"));
    form->addRow(QStringLiteral("匹配条件："), condition_);

    walk_ = new QRadioButton(QStringLiteral("查前"), this);
    pageCount_ = new QSpinBox(this);
    pageCount_->setObjectName(QStringLiteral("requestPageCount"));
    // The box's range caps a tracked walk at kMaxTrackedPages. A saved count outside
    // 1..kMaxTrackedPages opens at the nearest bound; for example 0 on a single-page request shows
    // as 1.
    pageCount_->setRange(1, kMaxTrackedPages);
    pageCount_->setSuffix(QStringLiteral(" 页"));
    pageCount_->setValue(std::clamp(request.pageCount, 1, kMaxTrackedPages));
    single_ = new QRadioButton(QStringLiteral("只查第"), this);
    // Both the walk count and the single page are filled whatever the mode, so switching the radio
    // buttons keeps each value.
    page_ = new QLineEdit(ToQ(request.pageText), this);
    page_->setObjectName(QStringLiteral("requestPage"));
    page_->setMaximumWidth(60);
    auto* pages = new QHBoxLayout();
    pages->addWidget(walk_);
    pages->addWidget(pageCount_);
    pages->addSpacing(16);
    pages->addWidget(single_);
    pages->addWidget(page_);
    pages->addWidget(new QLabel(QStringLiteral("页"), this));
    pages->addStretch();
    (request.mode == ranking::RankMode::Walk ? walk_ : single_)->setChecked(true);
    form->addRow(QStringLiteral("页数："), pages);
    area_ = MakeAreaBox(request.area, this);
    area_->setObjectName(QStringLiteral("requestArea"));
    form->addRow(QStringLiteral("配送至："), area_);

    // Hidden until accept() refuses something; it then holds the reason in plain words.
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("requestProblem"));
    problem_->setWordWrap(true);
    problem_->hide();
    form->addRow(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Accepted goes to this class's accept() override, so its checks run before the dialog closes.
    // Rejected goes straight to QDialog::reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &RequestDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    setLayout(form);
}

// The copy of original_ is the base, so fields the form lacks keep their saved values.
ranking::RankRequest RequestDialog::Request() const {
    ranking::RankRequest request = original_;
    if (request.source == ranking::RankSource::KeywordSearch) {
        request.keyword = query_->text().toStdString();
        request.order = order_->currentIndex() == 1 ? ranking::SearchOrder::Sales
                                                    : ranking::SearchOrder::Relevance;
    } else {
        request.listAddress = query_->text().toStdString();
    }
    // A check kept from velmora-check keeps its whole-SKU match.
    if (match_->currentIndex() == 0) {
        request.match = ranking::MatchKind::Title;
    } else if (original_.match != ranking::MatchKind::WholeSku) {
        request.match = ranking::MatchKind::Sku;
    }
    request.condition = condition_->text().toStdString();
    // Only the chosen mode's field is written. A walk keeps the original's pageText, and a single
    // page keeps its pageCount.
    if (walk_->isChecked()) {
        request.mode = ranking::RankMode::Walk;
        request.pageCount = pageCount_->value();
    } else {
        request.mode = ranking::RankMode::SinglePage;
        request.pageText = page_->text().toStdString();
    }
    // accept() let through only an area it could read.
    request.area = AreaOfBox(*area_).value_or(original_.area);
    return request;
}

// The area is checked first, then the list address, which is checked only for a category list. The
// first failure puts its text in problem_, moves the focus to the field at fault and returns
// without closing.
void RequestDialog::accept() {
    if (!AreaOfBox(*area_)) {
        problem_->setText(QStringLiteral("配送地区要选一个城市，或填京东的地区编号，如 19-1601。"));
        problem_->show();
        area_->setFocus();
        return;
    }
    if (original_.source == ranking::RankSource::CategoryList) {
        const ranking::ListAddressCheck address =
            ranking::CheckListAddress(query_->text().toStdString(), listHost_);
        if (!address.ok()) {
            problem_->setText(ToQ(ListAddressRefusalText(address, listHost_)));
            problem_->show();
            query_->setFocus();
            return;
        }
        // The address as CheckListAddress returned it replaces the typed text, so Request(), which
        // reads query_, saves that form.
        query_->setText(ToQ(address.address));
    }
    QDialog::accept();
}

// Gives nullopt on any close that is not Accepted, such as Cancel or the window's close button.
std::optional<ranking::RankRequest> RequestDialog::Edit(const ranking::RankRequest& request,
                                                        const std::string& listHost,
                                                        QWidget* parent) {
    RequestDialog dialog(request, listHost, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Request();
}

}  // namespace velmora::app
