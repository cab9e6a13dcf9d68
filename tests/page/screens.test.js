'use strict';
// Every screen in both themes with the real fonts, written as screenshots for a person to look at.

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');
const { startServer, activeScreens, skipGreeting, screenshot } = support;

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.close());

const interLoaded = (page) =>
  page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Inter' && f.status === 'loaded').length;
  });

for (const theme of ['dark', 'light']) {
  test(`every screen in the ${theme} theme`, () =>
    support.withPage(server, { theme, fonts: 'real' }, async (page) => {
      const shot = async (name, screen) => {
        assert.deepEqual(await activeScreens(page), [screen]);
        await screenshot(page, `${theme}-${name}`);
      };

      // The first word as it holds, crisp, over the faded-in background. The fake clock runs the
      // pause before the greeting at once, so the title bar's font is given its real time first.
      await page.clock.runFor(20);
      assert.ok((await interLoaded(page)) >= 1);
      await page.clock.runFor(1400 + 1300);
      assert.equal(await page.evaluate(() => IntroFx.phase), 'hold');
      await shot('1-greeting', 'screen-intro');
      await page.clock.runFor(1400 + 1300);
      await shot('2-greeting-word-2', 'screen-intro');

      await skipGreeting(page);
      await page.hover('.lang-card[data-lang="en"]');
      await interLoaded(page);
      await shot('3-language', 'screen-lang');

      await page.click('.lang-card[data-lang="en"]');
      await page.mouse.move(5, 300);
      await shot('4-ready', 'screen-ready');

      await page.click('#btn-install');
      await page.evaluate(() => window.__stub.emit('progress', { pct: 42, stage: 'files' }));
      await page.mouse.move(5, 300);
      await shot('5-progress', 'screen-progress');

      await page.evaluate(() => window.__stub.settle('install', false, 'download: connection refused (os error 111)'));
      await page.waitForFunction(() => document.getElementById('screen-ready').classList.contains('active'));
      await shot('6-ready-failed', 'screen-ready');

      // Russian texts load the Cyrillic subset as well as the Latin one.
      await page.evaluate(() => {
        chooseLang('ru');
        show('screen-lang');
      });
      await page.mouse.move(5, 300);
      assert.ok((await interLoaded(page)) >= 2);
      await shot('7-language-ru', 'screen-lang');
    }));
}
