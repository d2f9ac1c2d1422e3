/*
 * Checks property names against an object's meta-object and builds the message for a name that
 * fails, with the object's place in the parent tree.
 */
#include "ui/toolkit/propertyadapter.h"

#include "toolkit/messagebox.h"

#include <QMetaObject>
#include <QStringList>

namespace Norvak::VCLToolkit {

bool hasDeclaredProperty(const QObject* object, const char* property) {
    // Inherited properties count too. The check matters because setProperty on an undeclared name
    // would just create a dynamic property.
    return object && property && object->metaObject()->indexOfProperty(property) >= 0;
}

QString objectNamePath(const QObject* object) {
    QStringList names;
    for (const QObject* o = object; o; o = o->parent()) {
        // Prepending while climbing puts the outermost parent first, as in "form->panel->edit".
        if (!o->objectName().isEmpty())
            names.prepend(o->objectName());
    }
    return names.join(QStringLiteral("->"));
}

QString propertyNameErrorText(const QObject* object, const char* property) {
    return QStringLiteral("PROPERTY NAME ERROR!\n\n") +
           QString::fromLatin1(object->metaObject()->className()) + QStringLiteral(" does not have '") +
           QString::fromUtf8(property) + QStringLiteral("' property.\n") + objectNamePath(object);
}

void reportPropertyNameError(const QObject* object, const char* property) {
    SwToolkit::showMessage(propertyNameErrorText(object, property).toStdString());
}

} // namespace Norvak::VCLToolkit
