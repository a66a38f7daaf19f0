/*
 * The mutex makes test and set in claim() one step, so two threads cannot both win; resume() emits
 * without holding it.
 */
#include "ContinuationGate.h"

ContinuationGate::ContinuationGate(QObject* parent)
    : QObject(parent)
{
}

bool ContinuationGate::claim()
{
    std::lock_guard guard(m_lock);
    if (m_claimed)
        return false;
    m_claimed = true;
    return true;
}

bool ContinuationGate::isClaimed() const
{
    std::lock_guard guard(m_lock);
    return m_claimed;
}

void ContinuationGate::resume() { emit resumed(); }
