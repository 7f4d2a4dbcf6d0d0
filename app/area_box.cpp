/*
 * Builds and reads the editable delivery-area box. AreaText turns a stored code into the box's
 * text, and MakeAreaBox lists the default entry and then each known area as "province city".
 * AreaOfBox maps the box's text back to a code.
 */
#include "app/area_box.h"

#include "ranking/delivery_area.h"

namespace velmora::app {

namespace {
const QString kDefaultArea = QStringLiteral("京东默认");
}  // namespace

QString AreaText(const std::string& code) {
    return code.empty() ? kDefaultArea : QString::fromStdString(ranking::DeliveryAreaName(code));
}

QComboBox* MakeAreaBox(const std::string& code, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItem(kDefaultArea);
    for (const ranking::DeliveryArea& area : ranking::KnownDeliveryAreas()) {
        box->addItem(
            QString::fromStdString(std::string(area.province) + " " + std::string(area.city)));
    }
    box->setToolTip(QStringLiteral(
        "商品排名和库存随配送地区变化。选一个城市，或填京东的地区编号（如 19-1601）；"
        "京东默认：由京东按访问地点决定"));
    box->setCurrentText(AreaText(code));
    return box;
}

std::optional<std::string> AreaOfBox(const QComboBox& box) {
    const QString text = box.currentText().trimmed();
    // Blank text also counts as the default, so a cleared box gives an empty code instead of a
    // failed parse.
    if (text.isEmpty() || text == kDefaultArea) {
        return std::string();
    }
    return ranking::ParseDeliveryArea(text.toStdString());
}

}  // namespace velmora::app
