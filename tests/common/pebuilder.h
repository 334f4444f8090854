#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <map>

// Builds the bytes of a minimal Windows image (PE32, or PE32+ on request) whose only section,
// ".rsrc", holds the resources added to it. The layout is fixed and reported through
// layout(), so a test can damage any field of a built image on purpose.
class PeBuilder
{
public:
    static constexpr quint16 kRtVersion = 16;
    static constexpr quint16 kEnglishUs = 0x0409;

    // File offsets of the image's parts, as build() lays them out.
    struct Layout
    {
        int peHeader = 0; // "PE\0\0", followed by the COFF header
        int optionalHeader = 0;
        int resourceDirectoryEntry = 0; // data directory 2: RVA, size
        int sectionTable = 0;           // the ".rsrc" section header
        int resources = 0;              // the resource section's raw data: the root directory
        int firstData = 0;              // the first resource's bytes
    };

    // Adds (or replaces) the resource `type` / `name` / `language` with `data`.
    PeBuilder &addResource(quint16 type, quint16 name, quint16 language, const QByteArray &data)
    {
        m_resources[type][name][language] = data;
        return *this;
    }

    // Adds a version resource (name 1) with the fixed file version a.b.c.d.
    PeBuilder &setFileVersion(quint16 a, quint16 b, quint16 c, quint16 d)
    {
        return addResource(kRtVersion, 1, kEnglishUs, versionInfo(a, b, c, d));
    }

    PeBuilder &setPe32Plus(bool on)
    {
        m_pe32Plus = on;
        return *this;
    }

    // A VS_VERSION_INFO block with VS_FIXEDFILEINFO and no children.
    static QByteArray versionInfo(quint16 a, quint16 b, quint16 c, quint16 d)
    {
        QByteArray block;
        appendU16(block, 0); // wLength, set below
        appendU16(block, 52);
        appendU16(block, 0);
        for (const char ch : QByteArray("VS_VERSION_INFO", 16)) // with its zero
            appendU16(block, static_cast<quint16>(ch));
        appendU16(block, 0); // 32-bit alignment
        const quint32 ms = quint32(a) << 16 | b;
        const quint32 ls = quint32(c) << 16 | d;
        for (const quint32 field :
             {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0u, 0x00040004u, 2u, 0u, 0u, 0u})
            appendU32(block, field);
        setU16(block, 0, static_cast<quint16>(block.size()));
        return block;
    }

    QByteArray build() const { return build(nullptr); }

    QByteArray build(Layout *layout) const
    {
        Layout at;
        int firstData = 0;
        const QByteArray resources = resourceSection(firstData);
        const int optionalHeaderSize = m_pe32Plus ? 240 : 224;
        at.peHeader = 0x40;
        at.optionalHeader = at.peHeader + 24;
        at.resourceDirectoryEntry = at.optionalHeader + (m_pe32Plus ? 112 : 96) + 2 * 8;
        at.sectionTable = at.optionalHeader + optionalHeaderSize;
        at.resources = kFileAlignment;
        at.firstData = at.resources + firstData;

        QByteArray image(at.resources + alignUp(resources.size(), kFileAlignment), '\0');
        image[0] = 'M';
        image[1] = 'Z';
        setU32(image, 0x3C, quint32(at.peHeader));
        image.replace(at.peHeader, 4, QByteArray("PE\0\0", 4));
        setU16(image, at.peHeader + 4, m_pe32Plus ? 0x8664 : 0x14c); // machine
        setU16(image, at.peHeader + 6, 1);                           // sections
        setU16(image, at.peHeader + 20, quint16(optionalHeaderSize));
        setU16(image, at.peHeader + 22, 0x2102); // executable DLL
        writeOptionalHeader(image, at, quint32(resources.size()));
        const int section = at.sectionTable;
        image.replace(section, 5, QByteArray(".rsrc"));
        setU32(image, section + 8, quint32(resources.size()));
        setU32(image, section + 12, kResourceRva);
        setU32(image, section + 16, quint32(alignUp(resources.size(), kFileAlignment)));
        setU32(image, section + 20, quint32(at.resources));
        setU32(image, section + 36, 0x40000040); // initialised data, readable
        image.replace(at.resources, resources.size(), resources);
        if (layout)
            *layout = at;
        return image;
    }

    bool save(const QString &path) const
    {
        const QByteArray bytes = build();
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(bytes) == bytes.size();
    }

    static void setU16(QByteArray &bytes, int offset, quint16 value)
    {
        qToLittleEndian(value, bytes.data() + offset);
    }

    static void setU32(QByteArray &bytes, int offset, quint32 value)
    {
        qToLittleEndian(value, bytes.data() + offset);
    }

    // A copy of `image` with one field changed, to damage a built image on purpose.
    static QByteArray withU16(QByteArray image, int offset, quint16 value)
    {
        setU16(image, offset, value);
        return image;
    }

    static QByteArray withU32(QByteArray image, int offset, quint32 value)
    {
        setU32(image, offset, value);
        return image;
    }

private:
    static constexpr int kFileAlignment = 0x200;
    static constexpr quint32 kResourceRva = 0x1000;

    using Languages = std::map<quint16, QByteArray>;
    using Names = std::map<quint16, Languages>;

    static int alignUp(int value, int alignment)
    {
        return (value + alignment - 1) / alignment * alignment;
    }

    static void appendU16(QByteArray &bytes, quint16 value)
    {
        bytes.append(2, '\0');
        setU16(bytes, bytes.size() - 2, value);
    }

    static void appendU32(QByteArray &bytes, quint32 value)
    {
        bytes.append(4, '\0');
        setU32(bytes, bytes.size() - 4, value);
    }

    void writeOptionalHeader(QByteArray &image, const Layout &at, quint32 resourceSize) const
    {
        const int h = at.optionalHeader;
        setU16(image, h, m_pe32Plus ? 0x20b : 0x10b);
        setU32(image, h + 32, 0x1000); // section alignment
        setU32(image, h + 36, quint32(kFileAlignment));
        setU16(image, h + 40, 6); // operating system version
        setU16(image, h + 48, 6); // subsystem version
        setU32(image, h + 56, kResourceRva + quint32(alignUp(int(resourceSize), 0x1000)));
        setU32(image, h + 60, quint32(kFileAlignment)); // size of headers
        setU16(image, h + 68, 2);                       // Windows GUI
        setU32(image, h + (m_pe32Plus ? 108 : 92), 16); // data directories
        setU32(image, at.resourceDirectoryEntry, resourceSize ? kResourceRva : 0);
        setU32(image, at.resourceDirectoryEntry + 4, resourceSize);
    }

    // Sets the number of id entries of the directory at `directory`.
    static void setEntryCount(QByteArray &tree, int directory, std::size_t count)
    {
        setU16(tree, directory + 14, quint16(count));
    }

    static void setEntry(QByteArray &tree, int directory, int index, quint32 id, quint32 target)
    {
        setU32(tree, directory + 16 + 8 * index, id);
        setU32(tree, directory + 16 + 8 * index + 4, target);
    }

    // Directories first (root, types, names), then the data entries, then the data.
    QByteArray resourceSection(int &firstData) const
    {
        if (m_resources.empty())
            return QByteArray();
        int dirSize = 16 + 8 * int(m_resources.size());
        int leaves = 0;
        for (const auto &type : m_resources) {
            dirSize += 16 + 8 * int(type.second.size());
            for (const auto &name : type.second) {
                dirSize += 16 + 8 * int(name.second.size());
                leaves += int(name.second.size());
            }
        }
        QByteArray tree(dirSize + 16 * leaves, '\0');
        int dataAt = tree.size();
        int nextDir = 16 + 8 * int(m_resources.size());
        int nextLeaf = dirSize;
        setEntryCount(tree, 0, m_resources.size());
        int typeIndex = 0;
        for (const auto &type : m_resources) {
            const int typeDir = nextDir;
            setEntryCount(tree, typeDir, type.second.size());
            setEntry(tree, 0, typeIndex++, type.first, 0x80000000u | quint32(typeDir));
            nextDir += 16 + 8 * int(type.second.size());
            int nameIndex = 0;
            for (const auto &name : type.second) {
                const int nameDir = nextDir;
                setEntryCount(tree, nameDir, name.second.size());
                setEntry(tree, typeDir, nameIndex++, name.first, 0x80000000u | quint32(nameDir));
                nextDir += 16 + 8 * int(name.second.size());
                int languageIndex = 0;
                for (const auto &language : name.second) {
                    setEntry(tree, nameDir, languageIndex++, language.first, quint32(nextLeaf));
                    dataAt = alignUp(dataAt, 8);
                    if (firstData == 0)
                        firstData = dataAt;
                    tree.append(dataAt - tree.size(), '\0');
                    tree.append(language.second);
                    setU32(tree, nextLeaf, kResourceRva + quint32(dataAt));
                    setU32(tree, nextLeaf + 4, quint32(language.second.size()));
                    nextLeaf += 16;
                    dataAt = tree.size();
                }
            }
        }
        return tree;
    }

    std::map<quint16, Names> m_resources;
    bool m_pe32Plus = false;
};
