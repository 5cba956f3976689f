/*
 * Checks what assistive technologies are told about the window. Each test shows a root view, puts
 * its model straight into a stage, so that no history or backup is needed, and waits for the
 * screen to follow. Two of the tests flatten the whole accessible tree into a list of nodes and
 * search it; the last one asks single widgets for their interfaces.
 */
#include <memory>

#include <QAccessible>
#include <QDir>
#include <QTest>
#include <QUrl>

#include "l10n/L10n.h"
#include "model/Background.h"
#include "model/Model.h"
#include "platform/fake/FakeUserSession.h"
#include "platform/fake/FakeWorkspace.h"
#include "platform/fake/MemoryAddressBook.h"
#include "tests/support/Child.h"
#include "ui/RootView.h"

using namespace Qt::StringLiterals;
using quillo::Model;
using quillo::RootView;
namespace L = quillo::L;
using Case = quillo::Model::Stage::Case;

namespace {

// One node of the accessible tree as assistive technologies walk it from the window down.
struct Node
{
    QAccessible::Role role;
    QString name;
    QString objectName;
    QString description;
};

// Adds a node before its children, so the list is in reading order from the window down. On the
// way it checks that parent and child agree on each other and on the child's index. A failed check
// marks the test as failed but ends only the call for that node, so the walk may go on with its
// siblings.
void walk(QAccessibleInterface* node, QList<Node>& into)
{
    // A list's rows are no objects of their own.
    const QString objectName = node->object() != nullptr ? node->object()->objectName() : QString();
    into.append({ node->role(), node->text(QAccessible::Name), objectName, node->text(QAccessible::Description) });
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        QVERIFY(child != nullptr);
        QCOMPARE(node->indexOfChild(child), i);
        // The objects behind the interfaces are compared, not the interface pointers themselves.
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
    void screensAreNamedPanels_data();
    void screensAreNamedPanels();
    void refusedPasswordIsAnAlert();

private:
    // Shared by all the tests of this class, and not made anew between them.
    std::shared_ptr<quillo::FakeUserSession> m_user = std::make_shared<quillo::FakeUserSession>();
    quillo::FakeWorkspace m_workspace;
};

// Runs before the _data slots, which need both settings: the button names expected below are
// written in French, and one row builds its file path from the downloads folder.
void TestAccessibleTree::initTestCase()
{
    qputenv("LANGUAGE", "fr");
    m_user->downloads = QDir::home().filePath(u"Downloads"_s);
}

// The windows are local to the tests, so they are already gone when this runs.
void TestAccessibleTree::cleanup()
{
    quillo::finishBackgroundWork();
}

// The buttons named here have to be in the tree; others may be there too.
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

// Pictures and dividers must not be met by a reader, while each button met has to have a name.
void TestAccessibleTree::leavesDecorationOut()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QStringList, buttons);
    RootView root(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    root.model().setStage(stage);
    QTRY_VERIFY(root.findChild<QWidget*>() != nullptr);
    // The root has child widgets of its own, so the check above does not prove that the new screen
    // is up. The short wait lets pending events run.
    QTest::qWait(20);

    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&root);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), u"Quillo Export"_s);
    QList<Node> nodes;
    walk(window, nodes);
    QStringList named;
    for (const Node& node : nodes) {
        // Only the root may have the window role: a screen or container reported as a window of
        // its own would fail here.
        QVERIFY2(node.role != QAccessible::Graphic && node.role != QAccessible::Separator
                && (node.role != QAccessible::Window || node.objectName == u"rootView"_s),
            qPrintable(node.objectName));
        // Looked for by object name as well, so that a decoration is found even if it is reported
        // under another role.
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

// Each stage is paired with the title and the description its panel should give. The error screen
// is expected to have no description.
void TestAccessibleTree::screensAreNamedPanels_data()
{
    QTest::addColumn<Model::Stage>("stage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::newRow("access") << Model::Stage { Case::access } << L::t(u"access.title"_s) << L::t(u"access.body"_s);
    QTest::newRow("list") << Model::Stage { Case::list } << L::t(u"list.title"_s) << L::t(u"list.sub"_s);
    QTest::newRow("password") << Model::Stage::password(quillo::MessagesError::needsPassword)
                              << L::t(u"password.title"_s) << L::t(u"password.hint"_s);
    QTest::newRow("done") << Model::Stage::done(QUrl::fromLocalFile(m_user->downloads + u"/Quillo - Ann.txt"_s), 3)
                          << L::t(u"done.title"_s) << L::t(u"done.body"_s, { u"3"_s });
    QTest::newRow("error") << Model::Stage { Case::error } << L::t(u"error"_s) << QString();
}

// A reader entering a screen hears its title, and the screen kept hidden for later is not there.
void TestAccessibleTree::screensAreNamedPanels()
{
    QFETCH(Model::Stage, stage);
    QFETCH(QString, title);
    QFETCH(QString, description);
    RootView root(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // The list screen is made first, so that the stages after it have a hidden screen which could
    // wrongly turn up in the tree.
    root.model().setStage({ Case::list });
    QTRY_VERIFY(root.findChild<QWidget*>(u"listView"_s) != nullptr);
    root.model().setStage(stage);
    // Waits until the switch is done: the list is visible only if the tested stage is the list
    // itself.
    QTRY_VERIFY(root.findChild<QWidget*>(u"listView"_s)->isVisible() == (stage.is == Case::list));
    QList<Node> nodes;
    walk(QAccessible::queryAccessibleInterface(&root), nodes);
    QList<Node> panes;
    QStringList headings;
    for (const Node& node : nodes) {
        if (node.role == QAccessible::Pane) {
            panes.append(node);
        }
        if (node.role == QAccessible::Heading) {
            headings.append(node.name);
        }
        QVERIFY2(stage.is == Case::list || node.objectName != u"conversationList"_s, "the hidden list is in the tree");
    }
    // A single pane means that the screen on show is there and that no other one is left in the
    // tree. Its name and the only heading have to be the same title.
    QCOMPARE(panes.size(), 1);
    QCOMPARE(panes.first().name, title);
    QCOMPARE(panes.first().description, description);
    QCOMPARE(headings, QStringList { title });
}

// A refusal has to reach a reader in two ways: as an alert of its own, and at the start of the
// password field's description.
void TestAccessibleTree::refusedPasswordIsAnAlert()
{
    RootView root(std::make_shared<quillo::MemoryAddressBook>(), m_user, m_workspace);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    root.model().setStage(Model::Stage::password(quillo::MessagesError::wrongPassword));
    // The screen follows the stage some time later, so the widget is awaited before it is fetched.
    QTRY_VERIFY(root.findChild<QWidget*>(u"passwordRefused"_s) != nullptr);
    auto* refused = quillo::testing::child<QWidget>(root, u"passwordRefused"_s);
    QTRY_VERIFY(refused->isVisible());
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(refused);
    QCOMPARE(alert->role(), QAccessible::AlertMessage);
    QCOMPARE(alert->text(QAccessible::Name), L::t(u"error.wrongpassword"_s));
    QAccessibleInterface* field
        = QAccessible::queryAccessibleInterface(quillo::testing::child<QWidget>(root, u"passwordField"_s));
    // Only the beginning is compared, as more may follow the refusal.
    QVERIFY(field->text(QAccessible::Description).startsWith(L::t(u"error.wrongpassword"_s)));
    // Once a password is being tried, the refusal is gone from the field's description too.
    root.model().setStage({ Case::unlocking });
    // The same widget and interface pointers are used after the change of stage, so the password
    // screen has to stay in place rather than be made anew.
    QTRY_VERIFY(!refused->isVisible());
    QCOMPARE(field->text(QAccessible::Description), L::t(u"password.hint"_s));
}

QTEST_MAIN(TestAccessibleTree)
#include "TestAccessibleTree.moc"
