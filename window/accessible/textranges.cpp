/*
 * Fits any offsets to a text's length, by clamping them or by testing them.
 */
#include "textranges.h"

#include <algorithm>

int OffsetInText(int offset, int length)
{
    return std::clamp(offset, 0, length);
}

QString TextInRange(const QString &text, int startOffset, int endOffset)
{
    const int length = static_cast<int>(text.size());
    const int start = OffsetInText(startOffset, length);
    // -1 is tested before clamping, which would make it 0; other negative ends do become 0 and
    // leave the range empty.
    const int end = endOffset == -1 ? length : OffsetInText(endOffset, length);
    return start < end ? text.mid(start, end - start) : QString();
}

QString AttributeRun(int length, int offset, int *startOffset, int *endOffset)
{
    const bool inside = offset >= 0 && offset <= length;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? length : -1;
    return {};
}
