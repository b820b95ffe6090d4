-- A database as the release before the dashboard's own indexes left it (made by its seed tool: a
-- few contacts, gigs, invoices with payments, offers, a reminder and a setlist), dumped by sqlite3.
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE profiles (
	id INTEGER NOT NULL, 
	name VARCHAR(200) NOT NULL, 
	company VARCHAR(200), 
	address TEXT, 
	city VARCHAR(100), 
	postal_code VARCHAR(20), 
	country VARCHAR(100), 
	email VARCHAR(200), 
	phone VARCHAR(50), 
	website VARCHAR(200), 
	tax_id VARCHAR(50), 
	tax_number VARCHAR(50), 
	bank_iban VARCHAR(34), 
	bank_bic VARCHAR(11), 
	bank_name VARCHAR(100), 
	logo_path VARCHAR(500), 
	home_lat FLOAT, 
	home_lon FLOAT, 
	invoice_prefix VARCHAR(20), 
	next_invoice_nr INTEGER, 
	offer_prefix VARCHAR(20), 
	next_offer_nr INTEGER, 
	is_default BOOLEAN, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id)
);
INSERT INTO profiles VALUES(1,'Jonas Bauer','DJ Jonas – Musik für Ihre Feier','Rosenstraße 104','Stuttgart','70173','Deutschland','jonas@bauer-events.de','+49 711 5890313','https://www.dj-jonas.de','DE213994432','21/141/51759','DE48 7249 8516 2943 1013 10','COBADEFFXXX','Commerzbank',NULL,NULL,NULL,'RE',6,'ANG',5,1,'2026-06-15 12:00:00.000000','2026-06-15 09:00:00.000000',NULL);
CREATE TABLE tags (
	id INTEGER NOT NULL, 
	name VARCHAR(50) NOT NULL, 
	color VARCHAR(7), 
	PRIMARY KEY (id), 
	UNIQUE (name)
);
INSERT INTO tags VALUES(1,'VIP','#5c6bc0');
INSERT INTO tags VALUES(2,'Stammkunde','#5c6bc0');
INSERT INTO tags VALUES(3,'Hochzeit','#5c6bc0');
INSERT INTO tags VALUES(4,'Firma','#5c6bc0');
INSERT INTO tags VALUES(5,'Festival','#5c6bc0');
INSERT INTO tags VALUES(6,'Neu','#5c6bc0');
INSERT INTO tags VALUES(7,'Rückruf','#5c6bc0');
INSERT INTO tags VALUES(8,'Presse','#5c6bc0');
CREATE TABLE offer_templates (
	id INTEGER NOT NULL, 
	name VARCHAR(200) NOT NULL, 
	content TEXT NOT NULL, 
	is_default BOOLEAN, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id)
);
CREATE TABLE contract_templates (
	id INTEGER NOT NULL, 
	name VARCHAR(200) NOT NULL, 
	content TEXT NOT NULL, 
	is_default BOOLEAN, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id)
);
CREATE TABLE email_templates (
	id INTEGER NOT NULL, 
	name VARCHAR(200) NOT NULL, 
	subject VARCHAR(500), 
	body_html TEXT, 
	variables JSON, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id)
);
CREATE TABLE backups (
	id INTEGER NOT NULL, 
	filename VARCHAR(200) NOT NULL, 
	filepath VARCHAR(500) NOT NULL, 
	created_at DATETIME, 
	size_bytes INTEGER, 
	is_encrypted BOOLEAN, 
	cloud_synced BOOLEAN, 
	cloud_synced_at DATETIME, 
	PRIMARY KEY (id)
);
CREATE TABLE settings (
	key VARCHAR(100) NOT NULL, 
	value TEXT, 
	PRIMARY KEY (key)
);
CREATE TABLE contacts (
	id INTEGER NOT NULL, 
	profile_id INTEGER NOT NULL, 
	name VARCHAR(200) NOT NULL, 
	company VARCHAR(200), 
	contact_type VARCHAR(7), 
	address TEXT, 
	city VARCHAR(100), 
	postal_code VARCHAR(20), 
	country VARCHAR(100), 
	phone VARCHAR(50), 
	phone2 VARCHAR(50), 
	email VARCHAR(200), 
	email2 VARCHAR(200), 
	website VARCHAR(200), 
	notes TEXT, 
	rating INTEGER, 
	birthday DATE, 
	next_action VARCHAR(300), 
	next_action_date DATE, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(profile_id) REFERENCES profiles (id)
);
INSERT INTO contacts VALUES(1,1,'Jan Schneider','Alte Brauerei Aachen','CLUB','Hafenstraße 147','Aachen','52062','Deutschland','+49 241 5717204','+49 156 1485674','jan.schneider@altebrauereiaachen.de',NULL,NULL,NULL,5,NULL,NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO contacts VALUES(2,1,'Maximilian Krause',NULL,'PRIVATE','Friedrichstraße 36','Leipzig','04109','Deutschland','+49 341 2717223','+49 165 4502998','maximilian.krause@gmx.de',NULL,NULL,NULL,2,'1960-09-23',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO contacts VALUES(3,1,'Marie Werner','Gasthof Zum Hirschen Magdeburg','CLUB','Mühlenweg 45','Magdeburg','39104','Deutschland','+49 391 9693337','+49 166 1196999','marie.werner@gasthofzumhirschenmagdeburg.de',NULL,NULL,NULL,4,NULL,NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO contacts VALUES(4,1,'Charlotte Berger','Palais am See Mainz','CLUB','Hauptstraße 93','Mainz','55116','Deutschland','+49 6131 989972',NULL,'charlotte.berger@palaisamseemainz.de',NULL,NULL,NULL,5,NULL,NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO contacts VALUES(5,1,'Jörg Hoffmann',NULL,'PRIVATE','Mühlenweg 47','Potsdam','14467','Deutschland','+49 331 8296729',NULL,'joerg.hoffmann@gmail.com',NULL,NULL,'Kennt uns über Gutshof Lindenhain.',3,NULL,NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO contacts VALUES(6,1,'Matthias Braun','Rheinklang e.V.','OTHER','Goethestraße 47','Leipzig','04109','Deutschland','+49 341 8135816','+49 160 6895050','matthias.braun@rheinklangev.de',NULL,'https://www.rheinklangev.de',NULL,NULL,NULL,NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
CREATE TABLE contact_tags (
	contact_id INTEGER NOT NULL, 
	tag_id INTEGER NOT NULL, 
	PRIMARY KEY (contact_id, tag_id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id) ON DELETE CASCADE, 
	FOREIGN KEY(tag_id) REFERENCES tags (id) ON DELETE CASCADE
);
CREATE TABLE communication_log (
	id INTEGER NOT NULL, 
	contact_id INTEGER NOT NULL, 
	direction VARCHAR(3) NOT NULL, 
	comm_type VARCHAR(7) NOT NULL, 
	subject VARCHAR(200), 
	notes TEXT, 
	date DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id) ON DELETE CASCADE
);
CREATE TABLE contact_files (
	id INTEGER NOT NULL, 
	contact_id INTEGER NOT NULL, 
	filename VARCHAR(200) NOT NULL, 
	filepath VARCHAR(500) NOT NULL, 
	file_type VARCHAR(50), 
	size_bytes INTEGER, 
	uploaded_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id) ON DELETE CASCADE
);
CREATE TABLE gigs (
	id INTEGER NOT NULL, 
	profile_id INTEGER NOT NULL, 
	contact_id INTEGER, 
	title VARCHAR(200) NOT NULL, 
	date DATE NOT NULL, 
	start_time TIME, 
	end_time TIME, 
	soundcheck_time TIME, 
	location_name VARCHAR(200), 
	location_address TEXT, 
	location_city VARCHAR(100), 
	location_lat FLOAT, 
	location_lon FLOAT, 
	status VARCHAR(10) NOT NULL, 
	fee_net FLOAT, 
	fee_gross FLOAT, 
	tax_rate FLOAT, 
	currency VARCHAR(3), 
	travel_km FLOAT, 
	travel_rate FLOAT, 
	notes TEXT, 
	is_recurring BOOLEAN, 
	category VARCHAR(50), 
	next_action VARCHAR(300), 
	next_action_date DATE, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(profile_id) REFERENCES profiles (id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id)
);
INSERT INTO gigs VALUES(1,1,NULL,'Clubnacht','2026-08-19','18:30:00.000000','23:30:00.000000',NULL,'Kesselhaus','Mühlenweg 120','Magdeburg',NULL,NULL,'CONFIRMED',1800.0,2142.0,19.0,'EUR',137.0,0.29999999999999998889,'Anlage vor Ort, eigenes Pult mitbringen.',0,'Hochzeit',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(2,1,4,'Silvesterparty','2026-07-23','18:30:00.000000','22:30:00.000000','17:30:00.000000','Tanzscheune','Industriestraße 36','Düsseldorf',NULL,NULL,'CONFIRMED',950.0,1130.5,19.0,'EUR',69.0,0.29999999999999998889,NULL,0,'Open Air',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(3,1,5,'Firmenfeier Müller','2026-10-23','19:30:00.000000','01:30:00.000000','16:30:00.000000','Tanzhalle','Friedrichstraße 125','Hannover',NULL,NULL,'INQUIRY',550.0,654.5,19.0,'EUR',11.0,0.29999999999999998889,NULL,0,'Open Air',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(4,1,1,'Weihnachtsfeier','2026-10-08','18:30:00.000000','21:30:00.000000','17:30:00.000000','Sternwarte Lounge','Berliner Straße 49','Münster',NULL,NULL,'OFFER_SENT',2300.0,2737.0,19.0,'EUR',209.0,0.29999999999999998889,NULL,0,'Sonstiges',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(5,1,6,'Abiball','2026-07-18','22:00:00.000000','01:00:00.000000','20:00:00.000000','Tanzscheune','Kastanienallee 67','Bochum',NULL,NULL,'CONFIRMED',1550.0,1844.4999999999999999,19.0,'EUR',NULL,0.29999999999999998889,'Anlage vor Ort, eigenes Pult mitbringen.',0,'Hochzeit',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(6,1,4,'Sommerfest','2026-04-03','23:30:00.000000','03:30:00.000000','22:30:00.000000','Tanzscheune','Hauptstraße 141','Potsdam',NULL,NULL,'CANCELLED',2400.0,2856.0,19.0,'EUR',64.0,0.29999999999999998889,'Anlage vor Ort, eigenes Pult mitbringen.',0,'Firmenveranstaltung',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(7,1,5,'Vereinsfest','2026-03-14','23:00:00.000000','03:00:00.000000',NULL,'Lokschuppen','Industriestraße 144','Köln',NULL,NULL,'COMPLETED',1300.0,1547.0,19.0,'EUR',82.0,0.29999999999999998889,NULL,0,'Bar / Lounge',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(8,1,5,'Sommerfest','2026-01-22','23:30:00.000000','02:30:00.000000','22:30:00.000000','Schloss Hohenfels','Rosenstraße 2','Erfurt',NULL,NULL,'COMPLETED',1200.0,1428.0,19.0,'EUR',NULL,0.29999999999999998889,'Anlage vor Ort, eigenes Pult mitbringen.',0,'Sonstiges',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(9,1,2,'Geburtstag Kaiser','2026-11-04','23:00:00.000000','05:00:00.000000','20:00:00.000000','Zur Alten Mühle','Brückenstraße 5','München',NULL,NULL,'CONFIRMED',250.0,297.49999999999999999,19.0,'EUR',7.0,0.29999999999999998889,NULL,0,'Radio / Stream',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(10,1,1,'Residency-Abend','2026-12-10','22:00:00.000000','03:00:00.000000',NULL,'Strandbar Sonnendeck','Mühlenweg 123','Flensburg',NULL,NULL,'CONFIRMED',2000.0,2380.0,19.0,'EUR',66.0,0.29999999999999998889,NULL,0,'Bar / Lounge',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(11,1,4,'Firmenfeier Herrmann','2026-02-10','23:30:00.000000','02:30:00.000000','20:30:00.000000','Weinberg Festsaal','Königsallee 13','Kiel',NULL,NULL,'COMPLETED',1200.0,1428.0,19.0,'EUR',94.0,0.29999999999999998889,NULL,0,'Residency',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO gigs VALUES(12,1,2,'Stadtfest','2026-08-15','18:30:00.000000','23:30:00.000000',NULL,'Hafenbar','Am Kanal 94','Flensburg',NULL,NULL,'OFFER_SENT',1300.0,1547.0,19.0,'EUR',329.0,0.29999999999999998889,NULL,0,'Residency',NULL,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
CREATE TABLE gig_recurrence (
	id INTEGER NOT NULL, 
	gig_id INTEGER NOT NULL, 
	interval_type VARCHAR(7) NOT NULL, 
	interval_value INTEGER, 
	end_date DATE, 
	PRIMARY KEY (id), 
	UNIQUE (gig_id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id) ON DELETE CASCADE
);
CREATE TABLE reminders (
	id INTEGER NOT NULL, 
	gig_id INTEGER NOT NULL, 
	reminder_type VARCHAR(50), 
	days_before INTEGER NOT NULL, 
	message VARCHAR(500), 
	is_active BOOLEAN, 
	last_triggered DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id) ON DELETE CASCADE
);
INSERT INTO reminders VALUES(1,11,'todo',3,'Technik und Ablauf klären',1,NULL);
CREATE TABLE riders (
	id INTEGER NOT NULL, 
	gig_id INTEGER NOT NULL, 
	rider_type VARCHAR(20), 
	items JSON, 
	PRIMARY KEY (id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id) ON DELETE CASCADE
);
CREATE TABLE gig_files (
	id INTEGER NOT NULL, 
	gig_id INTEGER NOT NULL, 
	filename VARCHAR(200) NOT NULL, 
	filepath VARCHAR(500) NOT NULL, 
	file_type VARCHAR(50), 
	size_bytes INTEGER, 
	uploaded_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id) ON DELETE CASCADE
);
CREATE TABLE offers (
	id INTEGER NOT NULL, 
	gig_id INTEGER, 
	contact_id INTEGER NOT NULL, 
	template_id INTEGER, 
	offer_number VARCHAR(50) NOT NULL, 
	date DATE NOT NULL, 
	valid_until DATE, 
	status VARCHAR(8), 
	notes TEXT, 
	next_action VARCHAR(300), 
	next_action_date DATE, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	UNIQUE (offer_number), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id), 
	FOREIGN KEY(template_id) REFERENCES offer_templates (id)
);
INSERT INTO offers VALUES(1,2,4,NULL,'ANG-2026-001','2026-05-26','2026-06-25','ACCEPTED',NULL,NULL,NULL,'2026-05-26 09:00:00.000000','2026-05-26 09:00:00.000000',NULL);
INSERT INTO offers VALUES(2,5,6,NULL,'ANG-2026-002','2026-06-12','2026-07-12','ACCEPTED',NULL,NULL,NULL,'2026-06-12 09:00:00.000000','2026-06-12 09:00:00.000000',NULL);
INSERT INTO offers VALUES(3,10,1,NULL,'ANG-2026-003','2026-06-15','2026-07-15','ACCEPTED',NULL,NULL,NULL,'2026-06-15 09:00:00.000000','2026-06-15 09:00:00.000000',NULL);
INSERT INTO offers VALUES(4,4,1,NULL,'ANG-2026-004','2026-06-15','2026-07-15','SENT',NULL,NULL,NULL,'2026-06-15 09:00:00.000000','2026-06-15 09:00:00.000000',NULL);
CREATE TABLE offer_items (
	id INTEGER NOT NULL, 
	offer_id INTEGER NOT NULL, 
	description VARCHAR(500) NOT NULL, 
	quantity FLOAT, 
	unit_price FLOAT NOT NULL, 
	tax_rate FLOAT, 
	position INTEGER, 
	PRIMARY KEY (id), 
	FOREIGN KEY(offer_id) REFERENCES offers (id) ON DELETE CASCADE
);
INSERT INTO offer_items VALUES(1,1,'Silvesterparty – Tanzscheune',1.0,950.0,19.0,0);
INSERT INTO offer_items VALUES(2,1,'Fahrtkosten (69 km)',69.0,0.29999999999999998889,0.0,1);
INSERT INTO offer_items VALUES(3,2,'Abiball – Tanzscheune',1.0,1550.0,19.0,0);
INSERT INTO offer_items VALUES(4,3,'Residency-Abend – Strandbar Sonnendeck',1.0,2000.0,19.0,0);
INSERT INTO offer_items VALUES(5,3,'Fahrtkosten (66 km)',66.0,0.29999999999999998889,0.0,1);
INSERT INTO offer_items VALUES(6,4,'Weihnachtsfeier – Sternwarte Lounge',1.0,2300.0,19.0,0);
INSERT INTO offer_items VALUES(7,4,'Fahrtkosten (209 km)',209.0,0.29999999999999998889,0.0,1);
INSERT INTO offer_items VALUES(8,4,'Licht- und Tontechnik',1.0,450.0,19.0,2);
CREATE TABLE invoices (
	id INTEGER NOT NULL, 
	gig_id INTEGER, 
	contact_id INTEGER NOT NULL, 
	invoice_number VARCHAR(50) NOT NULL, 
	date DATE NOT NULL, 
	due_date DATE, 
	amount_net FLOAT, 
	tax_rate FLOAT, 
	amount_tax FLOAT, 
	amount_gross FLOAT, 
	status VARCHAR(9), 
	paid_date DATE, 
	notes TEXT, 
	next_action VARCHAR(300), 
	next_action_date DATE, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	UNIQUE (invoice_number), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id), 
	FOREIGN KEY(contact_id) REFERENCES contacts (id)
);
INSERT INTO invoices VALUES(1,8,5,'RE-2026-001','2026-01-25','2026-02-08',1200.0,19.0,228.0,1428.0,'PAID','2026-03-05',NULL,NULL,NULL,'2026-01-25 10:00:00.000000','2026-03-05 11:00:00.000000',NULL);
INSERT INTO invoices VALUES(2,11,4,'RE-2026-002','2026-02-14','2026-02-28',1228.2000000000000454,19.0,228.0,1456.2000000000000454,'PAID','2026-03-13',NULL,NULL,NULL,'2026-02-14 10:00:00.000000','2026-03-13 11:00:00.000000',NULL);
INSERT INTO invoices VALUES(3,NULL,3,'RE-2026-003','2026-02-19','2026-03-05',1250.0,19.0,237.5,1487.4999999999999999,'PAID','2026-03-25',NULL,NULL,NULL,'2026-02-19 10:00:00.000000','2026-03-25 11:00:00.000000',NULL);
INSERT INTO invoices VALUES(4,7,5,'RE-2026-004','2026-03-15','2026-03-29',1324.599999999999909,19.0,247.0,1571.599999999999909,'PAID','2026-04-07','Vielen Dank für die gute Zusammenarbeit!',NULL,NULL,'2026-03-15 10:00:00.000000','2026-04-07 11:00:00.000000',NULL);
INSERT INTO invoices VALUES(5,NULL,4,'RE-2026-005','2026-03-28','2026-04-11',975.0,19.0,185.24999999999999999,1160.2499999999999999,'PAID','2026-04-17',NULL,NULL,NULL,'2026-03-28 10:00:00.000000','2026-04-17 11:00:00.000000',NULL);
CREATE TABLE invoice_items (
	id INTEGER NOT NULL, 
	invoice_id INTEGER NOT NULL, 
	description VARCHAR(500) NOT NULL, 
	quantity FLOAT, 
	unit_price FLOAT NOT NULL, 
	tax_rate FLOAT, 
	position INTEGER, 
	PRIMARY KEY (id), 
	FOREIGN KEY(invoice_id) REFERENCES invoices (id) ON DELETE CASCADE
);
INSERT INTO invoice_items VALUES(1,1,'Sommerfest – Schloss Hohenfels',1.0,1200.0,19.0,0);
INSERT INTO invoice_items VALUES(2,2,'Firmenfeier Herrmann – Weinberg Festsaal',1.0,1200.0,19.0,0);
INSERT INTO invoice_items VALUES(3,2,'Fahrtkosten (94 km)',94.0,0.29999999999999998889,0.0,1);
INSERT INTO invoice_items VALUES(4,3,'DJ-Set',5.0,250.0,19.0,0);
INSERT INTO invoice_items VALUES(5,4,'Vereinsfest – Lokschuppen',1.0,1300.0,19.0,0);
INSERT INTO invoice_items VALUES(6,4,'Fahrtkosten (82 km)',82.0,0.29999999999999998889,0.0,1);
INSERT INTO invoice_items VALUES(7,5,'DJ-Set',6.0,150.0,19.0,0);
INSERT INTO invoice_items VALUES(8,5,'Verlängerung je Stunde',1.0,75.0,19.0,1);
CREATE TABLE payments (
	id INTEGER NOT NULL, 
	invoice_id INTEGER NOT NULL, 
	date DATE NOT NULL, 
	amount FLOAT NOT NULL, 
	method VARCHAR(50), 
	notes VARCHAR(500), 
	PRIMARY KEY (id), 
	FOREIGN KEY(invoice_id) REFERENCES invoices (id) ON DELETE CASCADE
);
INSERT INTO payments VALUES(1,1,'2026-03-05',1428.0,'Klarna',NULL);
INSERT INTO payments VALUES(2,2,'2026-03-13',1456.2000000000000454,'PayPal',NULL);
INSERT INTO payments VALUES(3,3,'2026-03-25',1487.4999999999999999,'Klarna',NULL);
INSERT INTO payments VALUES(4,4,'2026-04-07',1571.599999999999909,'Stripe',NULL);
INSERT INTO payments VALUES(5,5,'2026-04-17',1160.2499999999999999,'Bar',NULL);
CREATE TABLE dunning (
	id INTEGER NOT NULL, 
	invoice_id INTEGER NOT NULL, 
	level INTEGER NOT NULL, 
	date DATE NOT NULL, 
	fee FLOAT, 
	sent_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(invoice_id) REFERENCES invoices (id) ON DELETE CASCADE
);
CREATE TABLE contracts (
	id INTEGER NOT NULL, 
	gig_id INTEGER NOT NULL, 
	template_id INTEGER, 
	content TEXT, 
	status VARCHAR(8), 
	sent_date DATE, 
	signed_date DATE, 
	filepath VARCHAR(500), 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id) ON DELETE CASCADE, 
	FOREIGN KEY(template_id) REFERENCES contract_templates (id)
);
CREATE TABLE setlists (
	id INTEGER NOT NULL, 
	profile_id INTEGER, 
	name VARCHAR(200) NOT NULL, 
	gig_id INTEGER, 
	notes TEXT, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(profile_id) REFERENCES profiles (id), 
	FOREIGN KEY(gig_id) REFERENCES gigs (id)
);
INSERT INTO setlists VALUES(1,1,'Lichtblick Set 1',NULL,NULL,'2024-12-30 12:00:00.000000','2024-12-30 12:00:00.000000',NULL);
CREATE TABLE tracks (
	id INTEGER NOT NULL, 
	profile_id INTEGER, 
	title VARCHAR(300) NOT NULL, 
	artist VARCHAR(200), 
	bpm FLOAT, 
	key VARCHAR(10), 
	genre VARCHAR(100), 
	label VARCHAR(200), 
	year INTEGER, 
	duration_sec INTEGER, 
	notes TEXT, 
	created_at DATETIME NOT NULL, 
	updated_at DATETIME NOT NULL, 
	deleted_at DATETIME, 
	PRIMARY KEY (id), 
	FOREIGN KEY(profile_id) REFERENCES profiles (id)
);
INSERT INTO tracks VALUES(1,1,'Blaue Stunde (Original Mix)','Katharina Richter',91.0,'9B','Hip-Hop','Stil vor Talent',2015,277,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO tracks VALUES(2,NULL,'Golden','Sarah Hoffmann',121.0,'4B','House',NULL,2023,208,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO tracks VALUES(3,1,'Tide (Extended Mix)','Hannah Berger',116.20000000000000284,'7B','Pop','Get Physical',2005,353,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO tracks VALUES(4,1,'Velvet (Extended Mix)','DJ Rheinklang',109.0,'2B','Latin','Universal',1982,454,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
INSERT INTO tracks VALUES(5,1,'Echo (Radio Edit)','Niklas Lange',124.0,'12B','House',NULL,1993,197,NULL,'2026-06-15 12:00:00.000000','2026-06-15 12:00:00.000000',NULL);
CREATE TABLE setlist_tracks (
	id INTEGER NOT NULL, 
	setlist_id INTEGER NOT NULL, 
	track_id INTEGER NOT NULL, 
	position INTEGER NOT NULL, 
	PRIMARY KEY (id), 
	FOREIGN KEY(setlist_id) REFERENCES setlists (id) ON DELETE CASCADE, 
	FOREIGN KEY(track_id) REFERENCES tracks (id) ON DELETE CASCADE
);
INSERT INTO setlist_tracks VALUES(1,1,2,0);
INSERT INTO setlist_tracks VALUES(2,1,1,1);
INSERT INTO setlist_tracks VALUES(3,1,2,2);
INSERT INTO setlist_tracks VALUES(4,1,1,3);
INSERT INTO setlist_tracks VALUES(5,1,5,4);
INSERT INTO setlist_tracks VALUES(6,1,1,5);
INSERT INTO setlist_tracks VALUES(7,1,2,6);
INSERT INTO setlist_tracks VALUES(8,1,4,7);
INSERT INTO setlist_tracks VALUES(9,1,2,8);
INSERT INTO setlist_tracks VALUES(10,1,2,9);
INSERT INTO setlist_tracks VALUES(11,1,5,10);
INSERT INTO setlist_tracks VALUES(12,1,1,11);
CREATE TABLE next_action_log (
	id INTEGER NOT NULL, 
	profile_id INTEGER, 
	entity_type VARCHAR(20) NOT NULL, 
	entity_id INTEGER NOT NULL, 
	text VARCHAR(300) NOT NULL, 
	action_date DATE, 
	done_at DATETIME NOT NULL, 
	PRIMARY KEY (id), 
	FOREIGN KEY(profile_id) REFERENCES profiles (id)
);
CREATE INDEX ix_contacts_profile_id_name ON contacts (profile_id, name);
CREATE INDEX ix_contacts_profile_id_deleted_at_name_id_company_email_phone_city_contact_type_next_action_date ON contacts (profile_id, deleted_at, name, id, company, email, phone, city, contact_type, next_action_date);
CREATE INDEX ix_contact_tags_tag_id ON contact_tags (tag_id);
CREATE INDEX ix_communication_log_contact_id_date ON communication_log (contact_id, date);
CREATE INDEX ix_contact_files_contact_id ON contact_files (contact_id);
CREATE INDEX ix_gigs_profile_id_date ON gigs (profile_id, date);
CREATE INDEX ix_gigs_profile_id_deleted_at_date_id_status_fee_gross_category_next_action_date_title_location_name_location_city ON gigs (profile_id, deleted_at, date, id, status, fee_gross, category, next_action_date, title, location_name, location_city);
CREATE INDEX ix_gigs_profile_id_deleted_at_date_id_start_time_fee_gross ON gigs (profile_id, deleted_at, date, id, start_time, fee_gross);
CREATE INDEX ix_gigs_profile_id_deleted_at_status_fee_gross ON gigs (profile_id, deleted_at, status, fee_gross);
CREATE INDEX ix_gigs_contact_id_date ON gigs (contact_id, date);
CREATE INDEX ix_reminders_gig_id ON reminders (gig_id);
CREATE INDEX ix_riders_gig_id ON riders (gig_id);
CREATE INDEX ix_gig_files_gig_id ON gig_files (gig_id);
CREATE INDEX ix_offers_contact_id ON offers (contact_id);
CREATE INDEX ix_offers_gig_id ON offers (gig_id);
CREATE INDEX ix_offers_date ON offers (date);
CREATE INDEX ix_offer_items_offer_id_position ON offer_items (offer_id, position);
CREATE INDEX ix_invoices_contact_id ON invoices (contact_id);
CREATE INDEX ix_invoices_gig_id ON invoices (gig_id);
CREATE INDEX ix_invoices_date ON invoices (date);
CREATE INDEX ix_invoices_status_due_date ON invoices (status, due_date);
CREATE INDEX ix_invoice_items_invoice_id_position ON invoice_items (invoice_id, position);
CREATE INDEX ix_payments_invoice_id ON payments (invoice_id);
CREATE INDEX ix_dunning_invoice_id ON dunning (invoice_id);
CREATE INDEX ix_contracts_gig_id ON contracts (gig_id);
CREATE INDEX ix_setlists_gig_id ON setlists (gig_id);
CREATE INDEX ix_setlist_tracks_setlist_id_position ON setlist_tracks (setlist_id, position);
CREATE INDEX ix_setlist_tracks_track_id ON setlist_tracks (track_id);
CREATE INDEX ix_tracks_artist_title ON tracks (artist, title);
CREATE INDEX ix_tracks_deleted_at_artist_title_id_profile_id_genre ON tracks (deleted_at, artist, title, id, profile_id, genre);
CREATE INDEX ix_next_action_log_entity_type_entity_id ON next_action_log (entity_type, entity_id);
CREATE INDEX ix_next_action_log_profile_id_done_at ON next_action_log (profile_id, done_at);
CREATE INDEX ix_contacts_open_action ON contacts (profile_id) WHERE next_action IS NOT NULL;
CREATE INDEX ix_gigs_open_action ON gigs (profile_id) WHERE next_action IS NOT NULL;
CREATE INDEX ix_invoices_open_action ON invoices (contact_id) WHERE next_action IS NOT NULL;
CREATE INDEX ix_offers_open_action ON offers (contact_id) WHERE next_action IS NOT NULL;
COMMIT;
