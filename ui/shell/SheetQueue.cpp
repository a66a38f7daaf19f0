/*
 * Keeps the sheets in order of arrival with the shown one in front, so currentChanged goes out
 * just when the front itself changes.
 */
#include "SheetQueue.h"

SheetQueue::SheetQueue(QObject* parent)
    : QObject(parent)
{
}

void SheetQueue::enqueue(Sheet sheet)
{
    if (sheet == Sheet::None || m_queue.contains(sheet))
        return;
    m_queue.append(sheet);
    if (m_queue.size() == 1)
        emit currentChanged();
}

void SheetQueue::remove(Sheet sheet)
{
    const int index = m_queue.indexOf(sheet);
    if (index < 0)
        return;
    m_queue.removeAt(index);
    if (index == 0)
        emit currentChanged();
}
