// The main body of article extraction, run after Readability, the prelude
// and the page functions (ArticlePageFunctions.js) as the body of one async
// function in the application's own script world: it reads a copy of the
// page, never the live one, and returns its answer as JSON text.
const aurenDocument = { url: location.href, refresh: aurenRefreshDelay(document) };
let aurenResult;
try {
  const page = document.cloneNode(true);
  aurenDropBackMatter(page);
  const reader = new Readability(page);
  let headings = { headings: [], content: [] };
  let watched = { bylines: new Set() };
  try {
    // Readability's visibility test, which holds for every element without
    // a style, hidden or aria-hidden attribute: those are not asked.
    const visible = (element) =>
      !element.hasAttributes() ||
      (!element.hasAttribute("style") && !element.hasAttribute("hidden") && !element.hasAttribute("aria-hidden")) ||
      reader._isProbablyVisible(element);
    headings = aurenRecordHeadings(page, visible, Readability.prototype.UNLIKELY_ROLES);
    watched = aurenWatchReadability(reader);
  } catch (error) {
    headings = { headings: [], content: [] };
  }
  const article = reader.parse();
  if (!article) {
    aurenResult = { found: false, title: document.title };
  } else {
    const parser = new DOMParser();
    let content = parser.parseFromString(article.content || "", "text/html");
    try {
      aurenRestoreHeadings(
        content.body,
        headings,
        (text) => reader._textSimilarity(article.title || "", text) > 0.75,
        article.byline,
        watched.bylines,
      );
    } catch (error) {
      content = parser.parseFromString(article.content || "", "text/html");
    }
    aurenClearMarks(content.body);
    aurenResult = {
      found: true,
      title: article.title,
      byline: article.byline,
      siteName: article.siteName,
      lang: article.lang,
      blocks: aurenArticleBlocks(content.body),
    };
  }
} catch (error) {
  aurenResult = { found: false, error: String(error) };
}
await new Promise((resolve) => setTimeout(resolve, 0));
await new Promise((resolve) => setTimeout(resolve, 0));
aurenResult.url = aurenDocument.url;
aurenResult.refresh = aurenDocument.refresh;
return JSON.stringify(aurenResult);
