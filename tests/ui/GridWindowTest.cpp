/*
 * Gives window tests a fresh form and temporary directory around each test function, plus helpers
 * that drive the form by keys and clicks and read back what the grid shows. The bar and grid
 * pointers are borrowed from the form, so they are valid only between init and cleanup. Find and
 * sort helpers act on whatever load last put in the grid.
 */
#include "GridWindowTest.h"

void GridWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    m_form->setLoadPacing({std::chrono::microseconds(0), std::chrono::microseconds(0)});
    m_bar = m_form->FindBar1;
    m_grid = m_form->StringGrid1;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void GridWindowTest::cleanup()
{
    // The global is cleared first so that it never points to a destroyed form.
    Form1 = nullptr;
    m_form.reset();
    m_dir.reset();
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

bool GridWindowTest::load(const QByteArray &articles)
{
    const QString path = writeList(*m_dir, articles);
    if (!loadThroughWindow(*m_form, path).answered)
        return false;
    // Narrow columns, so that every caption can be clicked in the small window.
    for (int column = 0; column < 6; ++column)
        m_grid->setColumnWidth(column, 60);
    return true;
}

void GridWindowTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    m_form->activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == m_form.get());
    // Read only after activation, which can move the focus; with no focus widget the form itself
    // gets the key.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : m_form.get(), key, modifiers);
}

void GridWindowTest::openFind(const QString &text)
{
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(m_bar->isVisible());
    QVERIFY(findEdit()->hasFocus());
    typeText(findEdit(), text);
}

void GridWindowTest::clickCaption(int column)
{
    QHeaderView *captions = m_grid->horizontalHeader();
    // The position allows for scrolling: unscrolled, in 60-pixel columns, column 2 is clicked at
    // 120 + 30 = 150.
    const QPoint at(captions->sectionViewportPosition(column) + captions->sectionSize(column) / 2, captions->height() / 2);
    QTest::mouseClick(captions->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QString GridWindowTest::currentArticle() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_grid->model()->index(current.row(), 0).data().toString() : QString();
}

QStringList GridWindowTest::shownColumn(int column) const
{
    QStringList texts;
    for (int row = 0; row < m_grid->model()->rowCount(); ++row)
        texts << m_grid->model()->index(row, column).data().toString();
    return texts;
}

void GridWindowTest::selectShownRows(int first, int last)
{
    QAbstractItemModel *model = m_grid->model();
    m_grid->setCurrentIndex(model->index(first, 0));
    // Comes after setCurrentIndex, which changes the selection itself; rows 1 to 3 give 18 cells.
    m_grid->selectionModel()->select(QItemSelection(model->index(first, 0), model->index(last, 5)),
                                     QItemSelectionModel::ClearAndSelect);
}
