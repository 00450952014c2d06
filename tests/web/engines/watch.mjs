// What chromium's and firefox's adapters watch on a page alike, through the page events that
// playwright-core and puppeteer-core share: each request for anything but the page itself (or
// a blob: or data: address), each error and console warning, into problems; and the leave
// prompts the page raises, each accepted and counted. warning is the console message type each
// library calls a warning ('warning', 'warn'). Returns the count, which leave() sets to 0.
export function watch(page, pageUrl, problems, warning) {
  if (problems) {
    page.on('request', (request) => {
      if (request.url() !== pageUrl && !/^(blob|data):/.test(request.url())) problems.push(`request ${request.url()}`);
    });
    page.on('pageerror', (error) => problems.push(`error ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === warning) problems.push(`console ${message.text()}`);
    });
  }
  const prompts = { asked: 0 };
  page.on('dialog', (dialog) => {
    prompts.asked += dialog.type() === 'beforeunload' ? 1 : 0;
    dialog.accept().catch(() => {});
  });
  return prompts;
}
