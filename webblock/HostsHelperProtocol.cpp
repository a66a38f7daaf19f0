/*
 * Turns requests and replies into bytes and back, without doing any input or output itself. The
 * decoders look only at the front of the buffer and remove nothing, so a reader can append what
 * arrives and try again until a whole reply is there.
 */
#include "HostsHelperProtocol.h"

#include <QtEndian>

namespace webblock {

QByteArray HostsHelperProtocol::encodeRequest(Operation operation)
{
    return QByteArray(1, static_cast<char>(operation));
}

std::optional<HostsHelperProtocol::Operation> HostsHelperProtocol::decodeRequest(const QByteArray& buffer)
{
    if (buffer.size() < kRequestBytes)
        return std::nullopt;
    if (static_cast<std::uint8_t>(buffer.at(0)) == static_cast<std::uint8_t>(Operation::RemoveManagedBlock))
        return Operation::RemoveManagedBlock;
    return std::nullopt;
}

QString HostsHelperProtocol::unknownRequestMessage() { return QStringLiteral("Unknown request"); }

QByteArray HostsHelperProtocol::encodeReply(bool ok, const QString& message)
{
    QByteArray text = message.toUtf8();
    // Keeps the frame within the limit decodeReply enforces; a longer text would be rejected there
    // as malformed.
    if (text.size() > static_cast<qsizetype>(kMaximumMessageBytes))
        text.truncate(kMaximumMessageBytes);
    QByteArray frame(kReplyHeaderBytes, '\0');
    frame[0] = ok ? '\1' : '\0';
    // The length counts UTF-8 bytes, not characters. An ok reply of "Done" is 1, then 0 0 0 4,
    // then four bytes of text: nine in all.
    qToBigEndian<quint32>(static_cast<quint32>(text.size()), frame.data() + 1);
    frame.append(text);
    return frame;
}

std::optional<HostsHelperProtocol::Reply> HostsHelperProtocol::decodeReply(const QByteArray& buffer, bool* malformed)
{
    *malformed = false;
    if (buffer.size() < kReplyHeaderBytes)
        return std::nullopt;
    const char flag = buffer.at(0);
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 1);
    // Checked before waiting for the text, so a bad flag or a huge length fails at once and the
    // reader does not go on collecting bytes for it.
    if ((flag != '\0' && flag != '\1') || length > kMaximumMessageBytes) {
        *malformed = true;
        return std::nullopt;
    }
    // With a length of 4, anything under 9 bytes is incomplete but not malformed.
    if (buffer.size() < kReplyHeaderBytes + static_cast<qsizetype>(length))
        return std::nullopt;
    Reply reply;
    reply.ok = flag == '\1';
    reply.message = QString::fromUtf8(buffer.constData() + kReplyHeaderBytes, length);
    return reply;
}

} // namespace webblock
