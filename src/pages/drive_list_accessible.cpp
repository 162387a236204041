/*
 * Gives marked combo boxes an accessible interface of their own. NameByGroup installs the factory
 * and sets a property on the list; when Qt asks for an interface, the factory checks that property
 * and leaves other widgets alone.
 */
#include "pages/drive_list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QGroupBox>

namespace {

constexpr const char* kNamedByGroup = "kvNamedByGroup";

class CDriveListAccessible : public QAccessibleWidget {
public:
    explicit CDriveListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text which) const override
    {
        const auto* list = static_cast<const QComboBox*>(widget());
        if (which == QAccessible::Value)
            return list->currentText();
        if (which == QAccessible::Name) {
            // A list whose parent is no group box falls through to Qt's own name.
            if (const auto* group = qobject_cast<const QGroupBox*>(list->parentWidget()))
                return group->title();
        }
        return QAccessibleWidget::text(which);
    }
};

QAccessibleInterface* DriveListInterface(const QString& className, QObject* object)
{
    auto* list = qobject_cast<QComboBox*>(object);
    // Null lets Qt go on to its other factories.
    if (className != QLatin1String("QComboBox") || !list || !list->property(kNamedByGroup).toBool())
        return nullptr;
    return new CDriveListAccessible(list);
}

}  // namespace

void NameByGroup(QComboBox& list)
{
    // The static initializer runs once, however many lists are marked.
    static const bool installed = [] {
        QAccessible::installFactory(DriveListInterface);
        return true;
    }();
    list.setProperty(kNamedByGroup, installed);
}
