#include <memory>

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QUrl>

#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "ui/RootView.h"

using namespace Qt::StringLiterals;
using quillo::Model;
using quillo::RootView;
using Case = quillo::Model::Stage::Case;

namespace {

// One node of the accessible tree as assistive technologies walk it from the window down.
struct Node
{
    QAccessible::Role role;
    QString name;
    QString objectName;
};

void walk(QAccessibleInterface* node, QList<Node>& into)
{
    into.append({ node->role(), node->text(QAccessible::Name), node->object()->objectName() });
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        QVERIFY(child != nullptr);
        QCOMPARE(node->indexOfChild(child), i);
        QCOMPARE(child->parent()->object(), node->object());
        walk(child, into);
    }
}

}  // namespace

// The tree the window offers assistive technologies, through Qt's own accessibility interfaces;
// scripts/check-accessibility reads the same through the desktop's accessibility bus.
class TestAccessibleTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void leavesDecorationOut_data();
    void leavesDecorationOut();

private:
    std::shared_ptr<quillo::FakeUserSession> m_user = std::make_shared<quillo::FakeUserSession>();
    quillo::FakeWorkspace m_workspace;
};

void TestAccessibleTree::initTestCase()
{
    qputenv("LANGUAGE", "fr");
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
}

void TestAccessibleTree::cleanup()
{
    quillo::finishBackgroundWork();
}

void TestAccessibleTree::leavesDecorationOut_data()
{
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("access") << Model::Stage { Case::access }
                            << QStringList { u"Afficher le dossier personnel"_s, u"Vérifier de nouveau"_s };
    QTest::newRow("done") << Model::Stage::done(QUrl::fromLocalFile(u"/tmp/Downloads/Quillo - Ann.txt"_s), 3)
                          << QStringList { u"Importer ma discussion"_s, u"Afficher dans le dossier"_s,
                                 u"Exporter une autre conversation"_s };
    QTest::newRow("error") << Model::Stage { Case::error } << QStringList { u"Vérifier de nouveau"_s };
}

void TestAccessibleTree::leavesDecorationOut()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QStringList, buttons);
    RootView root(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    root.model().setStage(stage);
    QTRY_VERIFY(root.findChild<QWidget*>() != nullptr);
    QTest::qWait(20);

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&root);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), u"Quillo Export"_s);
    QList<Node> nodes;
    walk(window, nodes);
    QStringList named;
    for (const Node& node : nodes) {
        QVERIFY2(node.role != QAccessible::Graphic && node.role != QAccessible::Separator
                && (node.role != QAccessible::Window || node.objectName == u"rootView"_s),
            qPrintable(node.objectName));
        for (const QString& decoration :
            { u"appIcon"_s, u"topDivider"_s, u"bottomDivider"_s, u"accessIcon"_s, u"doneIcon"_s }) {
            QVERIFY2(node.objectName != decoration, qPrintable(decoration));
        }
        if (node.role == QAccessible::Button) {
            QVERIFY2(!node.name.isEmpty(), qPrintable(node.objectName));
            named.append(node.name);
        }
    }
    for (const QString& button : buttons) {
        QVERIFY2(named.contains(button), qPrintable(named.join(u", "_s)));
    }
}

QTEST_MAIN(TestAccessibleTree)
#include "TestAccessibleTree.moc"
