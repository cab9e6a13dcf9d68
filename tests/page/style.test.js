'use strict';
// The style sheet's states as the browser computes them: hovers, presses, entry and easing.

const test = require('node:test');
const assert = require('node:assert/strict');
const support = require('./support');
const { startServer, skipGreeting } = support;

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.close());

const style = (page, selector, props) =>
  page.$eval(
    selector,
    (el, names) => Object.fromEntries(names.map((n) => [n, getComputedStyle(el).getPropertyValue(n)])),
    props,
  );

const THEMES = {
  dark: { fg: 'rgb(236, 236, 238)', fg3: 'rgb(150, 150, 154)', hover: 'rgba(255, 255, 255, 0.055)', accent: 'rgb(212, 212, 216)', fill: 'rgba(255, 255, 255, 0.92)' },
  light: { fg: 'rgb(32, 36, 43)', fg3: 'rgb(119, 128, 141)', hover: 'rgba(30, 42, 58, 0.055)', accent: 'rgb(86, 100, 119)', fill: 'rgb(48, 59, 73)' },
};

for (const [theme, tok] of Object.entries(THEMES)) {
  test(`${theme} theme: window buttons, cards and the Install button on hover and press`, () =>
    support.withPage(server, { theme }, async (page) => {
      await skipGreeting(page);
      const btn = ['background-color', 'color'];
      assert.deepEqual(await style(page, '#btn-min', btn), { 'background-color': 'rgba(0, 0, 0, 0)', color: tok.fg3 });
      await page.hover('#btn-min');
      assert.deepEqual(await style(page, '#btn-min', btn), { 'background-color': tok.hover, color: tok.fg });
      await page.hover('#btn-close');
      assert.deepEqual(await style(page, '#btn-close', btn), { 'background-color': 'rgb(232, 17, 35)', color: 'rgb(255, 255, 255)' });

      // The card rises and gains its ring at once; only its colours ease.
      const card = '.lang-card[data-lang="ru"]';
      const cardProps = ['transform', 'box-shadow', 'transition-property', 'transition-duration'];
      await page.hover(card);
      assert.deepEqual(await style(page, card, cardProps), {
        transform: 'matrix(1, 0, 0, 1, 0, -3)',
        'box-shadow': `rgba(0, 0, 0, 0.28) 0px 8px 22px 0px, ${tok.accent} 0px 0px 0px 1px`,
        'transition-property': 'background-color, border-color',
        'transition-duration': '0.12s, 0.12s',
      });
      await page.mouse.down();
      assert.equal((await style(page, card, ['transform'])).transform, 'matrix(1, 0, 0, 1, 0, -1)');
      await page.mouse.move(5, 300);
      await page.mouse.up();

      await page.click('.lang-card[data-lang="en"]');
      const install = ['filter', 'background-color', 'height', 'min-width', 'border-radius', 'font-size', 'font-weight'];
      const rest = await style(page, '#btn-install', install);
      assert.deepEqual(rest, {
        filter: 'none',
        'background-color': tok.fill,
        height: '42px',
        'min-width': '150px',
        'border-radius': '10px',
        'font-size': '13.5px',
        'font-weight': '600',
      });
      await page.hover('#btn-install');
      assert.deepEqual(await style(page, '#btn-install', install), { ...rest, filter: 'brightness(1.08)' });
      await page.mouse.down();
      assert.deepEqual(await style(page, '#btn-install', install), { ...rest, filter: 'brightness(0.95)' });
    }));
}

test('screens fade in on entry and the bar fill eases its width', () =>
  support.withPage(server, {}, async (page) => {
    await skipGreeting(page);
    assert.deepEqual(await style(page, '#screen-lang', ['display', 'animation-name', 'animation-duration', 'width']), {
      display: 'block',
      'animation-name': 'fade',
      'animation-duration': '0.18s',
      width: '580px',
    });
    assert.equal((await style(page, '#screen-ready', ['display'])).display, 'none');
    assert.deepEqual(await style(page, '#bar-fill', ['transition-property', 'transition-duration', 'width']), {
      'transition-property': 'width',
      'transition-duration': '0.3s',
      width: '0%',
    });
    assert.deepEqual(await style(page, '#stars', ['transition-property', 'transition-duration', 'background-size']), {
      'transition-property': 'opacity',
      'transition-duration': '0.9s',
      'background-size': 'cover',
    });
    // Nothing of the page can be selected.
    assert.equal((await style(page, 'body', ['user-select']))['user-select'], 'none');
  }));
