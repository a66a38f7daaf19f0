/*
 * Holds the fixed tables behind the website categories: display names, listing order and built-in
 * domains. The names are written down only in rawValue(); fromRawValue() reverses it by trying
 * every entry of allCases(). A new category therefore has to be added to the enum, to both
 * switches and to that list. The lists are function-local statics, built once and returned by
 * reference, so callers may keep the reference.
 */
#include "WebsiteCategory.h"

namespace websitecategory {

QString rawValue(WebsiteCategory category)
{
    // There is no default label, so the compiler can warn when an enumerator has no case.
    switch (category) {
    case WebsiteCategory::social:
        return QStringLiteral("Social Media");
    case WebsiteCategory::video:
        return QStringLiteral("Video & Streaming");
    case WebsiteCategory::news:
        return QStringLiteral("News");
    case WebsiteCategory::gaming:
        return QStringLiteral("Gaming");
    case WebsiteCategory::shopping:
        return QStringLiteral("Shopping");
    case WebsiteCategory::ai:
        return QStringLiteral("AI Chat");
    case WebsiteCategory::adult:
        return QStringLiteral("Adult");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<WebsiteCategory> fromRawValue(const QString& raw)
{
    // The comparison is case-sensitive: "News" gives news, while "news" runs through the whole
    // list and gives none.
    for (WebsiteCategory c : allCases())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

const QList<WebsiteCategory>& allCases()
{
    // A category left out here would still get a name from rawValue() but could not be read back
    // by fromRawValue().
    static const QList<WebsiteCategory> all { WebsiteCategory::social, WebsiteCategory::video, WebsiteCategory::news,
        WebsiteCategory::gaming, WebsiteCategory::shopping, WebsiteCategory::ai, WebsiteCategory::adult };
    return all;
}

const QStringList& domains(WebsiteCategory category)
{
    static const QStringList social { "facebook.com", "instagram.com", "twitter.com", "x.com", "tiktok.com",
        "reddit.com", "snapchat.com", "pinterest.com", "tumblr.com", "linkedin.com", "threads.net", "bsky.app",
        "vk.com", "mastodon.social" };
    static const QStringList video { "youtube.com", "netflix.com", "twitch.tv", "hulu.com", "disneyplus.com",
        "vimeo.com", "primevideo.com", "max.com", "dailymotion.com", "crunchyroll.com", "peacocktv.com", "kick.com" };
    // news.google.com and news.yahoo.com name the subdomain, so that parent-domain matching leaves
    // the rest of those sites out of this category.
    static const QStringList news { "cnn.com", "bbc.com", "nytimes.com", "theguardian.com", "foxnews.com",
        "washingtonpost.com", "reuters.com", "apnews.com", "nbcnews.com", "news.google.com", "bloomberg.com", "wsj.com",
        "aljazeera.com", "news.yahoo.com", "npr.org" };
    static const QStringList gaming { "store.steampowered.com", "steamcommunity.com", "epicgames.com", "roblox.com",
        "miniclip.com", "poki.com", "itch.io", "ign.com", "gamespot.com", "chess.com", "crazygames.com" };
    static const QStringList shopping { "amazon.com", "ebay.com", "etsy.com", "walmart.com", "aliexpress.com",
        "temu.com", "shein.com", "target.com", "bestbuy.com", "wish.com", "zalando.com" };
    // gemini.google.com and copilot.microsoft.com are subdomains for the same reason as the two in
    // the news list.
    static const QStringList ai { "chatgpt.com", "openai.com", "claude.ai", "anthropic.com", "gemini.google.com",
        "perplexity.ai", "character.ai", "copilot.microsoft.com", "poe.com", "deepseek.com", "mistral.ai" };
    // "xxx" is a whole top-level domain: parent-domain matching blocks all of it.
    static const QStringList adult { "pornhub.com", "xvideos.com", "xnxx.com", "xhamster.com", "redtube.com",
        "youporn.com", "onlyfans.com", "chaturbate.com", "stripchat.com", "spankbang.com", "brazzers.com", "xxx" };
    switch (category) {
    case WebsiteCategory::social:
        return social;
    case WebsiteCategory::video:
        return video;
    case WebsiteCategory::news:
        return news;
    case WebsiteCategory::gaming:
        return gaming;
    case WebsiteCategory::shopping:
        return shopping;
    case WebsiteCategory::ai:
        return ai;
    case WebsiteCategory::adult:
        return adult;
    }
    // The function returns a reference and so must name some list; a value outside the enumerators
    // gets the social one.
    return social;
}

} // namespace websitecategory
